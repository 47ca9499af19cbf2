// Command line of the game.
#pragma once

#include "engine/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace mindi {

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
    std::optional<unsigned> seed; // replays the same deals and computer choices
};

Result<Options> parseOptions(const std::vector<std::string>& args);
const char* usageText();

} // namespace mindi
