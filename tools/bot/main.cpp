// mindi-bot: headless players at online tables on a relay.
#include "BotOptions.h"
#include "BotRun.h"

#include <cstdio>
#include <string>
#include <vector>

// Turns the command line into options and hands them to the fleet; the exit status is 2 for a
// refused argument, 0 after printing help, otherwise the fleet's own.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = mindi::bot::parseBotOptions(args);
    if (!parsed) {
        std::fprintf(stderr, "mindi-bot: %s\n%s", parsed.error().c_str(), mindi::bot::botUsageText());
        return 2;
    }
    if (parsed->help) {
        std::fputs(mindi::bot::botUsageText(), stdout);
        return 0;
    }
    return mindi::bot::runFleet(*parsed, stdout, stderr);
}
