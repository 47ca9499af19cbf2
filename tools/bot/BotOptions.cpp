#include "BotOptions.h"

#include "net/RelaySocketLink.h"

#include <charconv>
#include <optional>

namespace mindi::bot {

const char* botUsageText()
{
    return "usage: mindi-bot --relay ws://HOST:PORT/ [--count N] [--mode cut|hide] [--stake S]\n"
           "                 [--code CODE | --create-private] [--think MS] [--games N] [--fast]\n"
           "                 [--leave-after SECONDS] [--timeout SECONDS] [--seed S]\n"
           "  --count N            bots in this process, each its own device and connection (1-64)\n"
           "  --mode cut|hide      the game mode of the table they ask for\n"
           "  --stake S            the stake of a random table\n"
           "  --code CODE          every bot joins this private room\n"
           "  --create-private     the first bot makes a private room and prints its code; the\n"
           "                       others join it\n"
           "  --think MS           how long a bot thinks before it plays its card\n"
           "  --games N            games to play before finishing\n"
           "  --fast               the device clocks leap over idle time\n"
           "  --leave-after S      the last bot leaves its table S seconds after the start\n"
           "  --timeout S          real seconds before giving up (non-zero exit)\n";
}

namespace {

std::optional<long long> readInt(std::string_view text)
{
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return v;
}

std::optional<double> readNumber(std::string_view text)
{
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return v;
}

} // namespace

Result<BotOptions> parseBotOptions(const std::vector<std::string>& args)
{
    BotOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // A whole number within bounds for the option just read.
        auto number = [&](long long lo, long long hi) -> Result<long long> {
            auto v = value();
            if (!v)
                return Error{a + " needs a value"};
            auto n = readInt(*v);
            if (!n || *n < lo || *n > hi)
                return Error{a + " wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                             ", not \"" + *v + "\""};
            return *n;
        };
        auto seconds = [&]() -> Result<double> {
            auto v = value();
            if (!v)
                return Error{a + " needs a number of seconds"};
            auto n = readNumber(*v);
            if (!n || !(*n > 0) || *n > 1e6)
                return Error{a + " wants a positive number of seconds, not \"" + *v + "\""};
            return *n;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--relay") {
            auto v = value();
            if (!v)
                return Error{"--relay needs an address"};
            std::string error;
            if (!parseRelayUrl(*v, error))
                return Error{"--relay: " + error};
            o.relay = *v;
        } else if (a == "--count") {
            auto n = number(1, 64);
            if (!n)
                return Error{n.error()};
            o.count = static_cast<int>(*n);
        } else if (a == "--mode") {
            auto v = value();
            if (v == "cut")
                o.hideMode = false;
            else if (v == "hide")
                o.hideMode = true;
            else
                return Error{"--mode wants cut or hide"};
        } else if (a == "--stake") {
            auto n = number(1, 100000000);
            if (!n)
                return Error{n.error()};
            o.stake = static_cast<int>(*n);
        } else if (a == "--code") {
            auto v = value();
            if (!v || v->size() != 4 || !readInt(*v))
                return Error{"--code wants the room's four digits"};
            o.code = *v;
        } else if (a == "--create-private") {
            o.createPrivate = true;
        } else if (a == "--think") {
            auto n = number(0, 60000);
            if (!n)
                return Error{n.error()};
            o.thinkMs = static_cast<int>(*n);
        } else if (a == "--games") {
            auto n = number(1, 10000);
            if (!n)
                return Error{n.error()};
            o.games = static_cast<int>(*n);
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--leave-after") {
            auto s = seconds();
            if (!s)
                return Error{s.error()};
            o.leaveAfter = *s;
        } else if (a == "--timeout") {
            auto s = seconds();
            if (!s)
                return Error{s.error()};
            o.timeout = *s;
        } else if (a == "--seed") {
            auto n = number(1, 4294967295LL);
            if (!n)
                return Error{n.error()};
            o.seed = static_cast<unsigned>(*n);
        } else {
            return Error{"unknown option \"" + a + "\""};
        }
    }
    if (o.help)
        return o;
    if (o.relay.empty())
        return Error{"--relay is needed"};
    if (!o.code.empty() && o.createPrivate)
        return Error{"--code and --create-private exclude each other"};
    if (o.leaveAfter > 0 && o.count < 2)
        return Error{"--leave-after needs at least two bots"};
    return o;
}

} // namespace mindi::bot
