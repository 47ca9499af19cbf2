// The command line of mindi-sim, read without side effects: the arguments in, the options or
// the reason they were refused out. Nothing is printed, opened or exited here.
#pragma once

#include "engine/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mindi::sim {

inline constexpr int CUT = 101;
inline constexpr int HIDE = 201;
// The shortest frame --frame-step takes: shorter ones would take the full table hours of
// frames per game.
inline constexpr double MIN_FRAME_STEP = 0.001;
inline constexpr double MAX_FRAME_STEP = 10;

struct Options {
    int games = 100;
    std::uint32_t seed = 1;
    int mode = CUT;
    bool json = false;
    // The full table (scene, director, tweens on the manual clock) instead of the core alone.
    bool scene = false;
    double frameStep = 0; // with scene only; 0 skips idle time
    std::string logFile;
    bool help = false; // --help: print the usage and stop
};

extern const char* const USAGE;

// argv[0] is the program and is skipped.
Result<Options> parseOptions(std::span<const std::string_view> args);
Result<Options> parseOptions(int argc, const char* const* argv);

} // namespace mindi::sim
