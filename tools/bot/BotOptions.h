// The headless player's command line: how many bots, where the relay is, which table they sit
// at (a random one by mode and stake, or a private one by code), how fast they play, how many
// games, and when one of them walks away.
#pragma once

#include "engine/Result.h"

#include <string>
#include <vector>

namespace mindi::bot {

struct BotOptions {
    std::string relay;       // ws://host:port/
    int count = 4;           // bots in this process
    bool hideMode = false;   // cut (false) or hide
    int stake = 100;
    std::string code;        // join this private room
    bool createPrivate = false;
    int thinkMs = 300;       // delay before a bot plays its computer-chosen card
    int games = 1;
    bool fast = false;       // device clocks leap over idle time
    double leaveAfter = 0;   // > 0: the last bot leaves the table after this many seconds
    double timeout = 600;    // real seconds before giving up
    unsigned seed = 0;       // 0: a random seed
    bool help = false;
};

const char* botUsageText();
Result<BotOptions> parseBotOptions(const std::vector<std::string>& args);

} // namespace mindi::bot
