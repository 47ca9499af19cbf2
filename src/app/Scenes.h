// Wires the program's scenes and process-wide objects together.
#pragma once

namespace mindi {

class AppContext;
struct Options;

// Loads the preferences, registers the scenes and opens the first one.
void startGame(AppContext& ctx, const Options& options);
// Saves what must survive the run.
void stopGame(AppContext& ctx);

} // namespace mindi
