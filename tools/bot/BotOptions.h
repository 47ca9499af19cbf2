// The headless player's command line: how many bots, where the relay (and the account service)
// is, which table they sit at (a random one by mode and stake, or a private one by code), how
// fast they play, how many games, and when one of them walks away, goes to the background or
// dies.
#pragma once

#include "engine/Result.h"

#include <string>
#include <vector>

namespace mindi::bot {

// One bot goes to the background at `at` seconds of the fleet's clock for `seconds`.
struct BotPause {
    int bot = 0; // 1-based, as the bots are named
    double at = 0;
    double seconds = 0;
};

// One bot's process dies at `at` seconds: its connection drops without a leave.
struct BotKill {
    int bot = 0;
    double at = 0;
};

struct BotOptions {
    std::string relay;       // ws://host:port/
    std::string service;     // http://host:port of the account service; empty: device coins
    int count = 4;           // bots in this process
    bool hideMode = false;   // cut (false) or hide
    int stake = 100;
    std::string code;        // join this private room
    bool createPrivate = false;
    int thinkMs = 300;       // delay before a bot plays its computer-chosen card
    int games = 1;
    bool fast = false;       // device clocks leap over idle time
    double leaveAfter = 0;   // > 0: the last bot leaves the table after this many seconds
    bool chat = false;       // with a service: the chat signs in with the login's session ticket
    std::vector<BotPause> pauses;
    std::vector<BotKill> kills;
    bool latency = false;    // report the delivery times of table messages between this fleet's bots
    double timeout = 600;    // real seconds before giving up
    unsigned seed = 0;       // 0: a random seed
    bool help = false;
};

const char* botUsageText();
Result<BotOptions> parseBotOptions(const std::vector<std::string>& args);

} // namespace mindi::bot
