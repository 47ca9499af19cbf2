// Wires the program's scenes and process-wide objects together.
#pragma once

#include "engine/Result.h"

namespace mindi {

class AppContext;
struct Options;

// Takes the profile, loads the preferences, registers the scenes and opens the first one. A
// table asked for on the command line that the balance cannot stake is refused.
Result<void> startGame(AppContext& ctx, const Options& options);
// Saves what must survive the run.
void stopGame(AppContext& ctx);

} // namespace mindi
