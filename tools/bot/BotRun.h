// A fleet of headless players in one process: each bot is a device of its own (an application
// context with the table scene, no window) with its own relay client over its own WebSocket.
// The bots play as people do, by tapping on their turn the card the computer player would
// choose for their seat. The run ends when every bot that stayed has seen its result card for
// every game asked for, or when the time runs out.
#pragma once

#include "BotOptions.h"

#include <cstdio>

namespace mindi::bot {

// Plays the fleet; the exit status: 0 when every bot reached its results, 1 otherwise (the
// reason on `err`). One line per finished game goes to `out`.
int runFleet(const BotOptions& options, std::FILE* out, std::FILE* err);

} // namespace mindi::bot
