// Command line of the game: a pure function from the arguments to the options or a message
// saying what is wrong, so a bad option never gets as far as opening a window.
#pragma once

#include "engine/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mindi {

// Window sizes --size accepts.
constexpr int MIN_WINDOW_WIDTH = 160;
constexpr int MIN_WINDOW_HEIGHT = 90;
constexpr int MAX_WINDOW_SIDE = 8192;

struct Options {
    bool offscreen = false;
    bool fast = false;
    bool log = false;
    bool demo = false;
    bool help = false;
    std::string profile = "default";
    std::optional<std::string> script;
    int width = 1280;
    int height = 720;
    int benchFrames = 0;
    bool benchStartup = false; // print the time to the first frame shown, then quit
    // Straight to a table (until the menus exist): kind, mode and stake.
    std::optional<std::string> table; // "offline"
    std::string mode = "cut";         // cut | hide
    int bet = 100;
    std::optional<std::uint32_t> seed; // replays the same deals and computer choices
    // Plays the title as an online title against the account service (what it ships as).
    bool online = false;
    // Plays the title as an offline title: no account service is looked for or started, and
    // coins and progress stay on the device.
    bool offline = false;
    // Where the account service answers; empty: MINDI_SERVICE_URL, then the loopback default.
    std::string service;
    // Where the realtime relay answers (ws://host:port/path); empty: MINDI_RELAY_URL, then the
    // loopback default.
    std::string relay;
};

Result<Options> parseOptions(const std::vector<std::string>& args);
const char* usageText();

} // namespace mindi
