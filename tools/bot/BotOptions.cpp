/*
 * Turns the bot program's command line into one options record, or into the message for the first
 * thing found wrong. The arguments are read from left to right, and an option that takes a value
 * also consumes the argument after it. Checks that involve several options wait until all have
 * been read, so their order on the command line is free. Bot numbers in pauses and kills are
 * therefore first only read, and compared with the number of bots at the end.
 */
#include "BotOptions.h"

#include "engine/WholeNumber.h"
#include "net/RelaySocketLink.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace mindi::bot {

// The names and bounds in this text are written by hand and must be kept in step with
// parseBotOptions(), for instance 1-64 with number(1, 64).
const char* botUsageText()
{
    return "usage: mindi-bot --relay ws://HOST:PORT/ [--service http://HOST:PORT] [--count N]\n"
           "                 [--mode cut|hide] [--stake S] [--code CODE | --create-private] [--think MS]\n"
           "                 [--games N] [--fast] [--leave-after SECONDS] [--pause BOT@AT:SECONDS]...\n"
           "                 [--kill BOT@AT]... [--chat] [--latency] [--timeout SECONDS] [--seed S]\n"
           "  --service URL        each bot logs in to this account service as a guest of its own;\n"
           "                       stakes and wins go to the account (without it: device coins)\n"
           "  --chat               with --service: each bot's chat signs in at the relay with its\n"
           "                       session ticket\n"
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
           "  --pause B@T:S        bot B goes to the background T seconds after the start, for S\n"
           "                       seconds (repeatable)\n"
           "  --kill B@T           bot B dies T seconds after the start: its connection drops\n"
           "                       without a leave (repeatable)\n"
           "  --latency            print how long table messages took between this fleet's bots\n"
           "  --timeout S          real seconds before giving up (non-zero exit)\n"
           "  --seed S             seeds the deals and names the bots' devices (default: random)\n";
}

namespace {

std::optional<long long> readInt(std::string_view text) { return readWholeNumber<long long>(text); }
std::optional<double> readNumber(std::string_view text) { return readWholeNumber<double>(text); }

// "B@T" or "B@T:S": the bot number, the moment and, with `withLength`, the length.
struct Moment {
    // Not checked against the number of bots here, because --count may come later on the command
    // line.
    long long bot = 0;
    double at = 0;
    // Stays 0 when the moment is read without a length.
    double seconds = 0;
};

// "2@30:8" is split at the @ into bot 2 and "30:8"; the part after the colon gives the length 8,
// and what remains, "30", is the moment. A missing separator or a number out of range gives an
// empty result, and the caller words the error.
std::optional<Moment> readMoment(std::string_view text, bool withLength)
{
    const auto atSign = text.find('@');
    if (atSign == std::string_view::npos)
        return std::nullopt;
    Moment m;
    auto bot = readInt(text.substr(0, atSign));
    if (!bot)
        return std::nullopt;
    m.bot = *bot;
    std::string_view rest = text.substr(atSign + 1);
    if (withLength) {
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        auto length = readNumber(rest.substr(colon + 1));
        // Written as !(x > 0) and not x <= 0, so that a NaN, for which every comparison is false,
        // is refused too. The upper bound also keeps out infinity.
        if (!length || !(*length > 0) || *length > 1e6)
            return std::nullopt;
        m.seconds = *length;
        rest = rest.substr(0, colon);
    }
    auto at = readNumber(rest);
    // Unlike the length, the moment may be 0, which is the start itself.
    if (!at || !(*at >= 0) || *at > 1e6)
        return std::nullopt;
    m.at = *at;
    return m;
}

// Checks only the form: one of the two schemes, something that can be a host after it, and no
// blanks or control characters. Port and path are not examined.
bool serviceUrlLooksRight(std::string_view url)
{
    for (std::string_view scheme : {"http://", "https://"})
        if (url.substr(0, scheme.size()) == scheme) {
            std::string_view rest = url.substr(scheme.size());
            if (rest.empty() || rest.front() == '/' || rest.front() == ':')
                return false;
            for (char c : rest)
                if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
                    return false;
            return true;
        }
    return false;
}

} // namespace

// Giving an option again replaces its earlier value, while each --pause and --kill adds an entry.
Result<BotOptions> parseBotOptions(const std::vector<std::string>& args)
{
    BotOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Refers to the argument itself and not to position i, so it still names the option in
        // messages after value() has moved i on.
        const std::string& a = args[i];
        // Moves the loop's own index, so the value is not read again as an option. It takes
        // whatever comes next, even text starting with dashes, and gives an empty result at the
        // end of the list without moving.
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
            // The bounds are checked as long long, before the callers narrow the number; with an
            // upper bound such as 100000000 their casts to int cannot overflow.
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
            // Called for its verdict and its error text alone; the address is stored as it was
            // given.
            if (!parseRelayUrl(*v, error))
                return Error{"--relay: " + error};
            o.relay = *v;
        } else if (a == "--service") {
            auto v = value();
            if (!v)
                return Error{"--service needs an address"};
            if (!serviceUrlLooksRight(*v))
                return Error{"--service wants http://HOST:PORT, not \"" + *v + "\""};
            o.service = *v;
            // Removes every slash at the end. The check above guarantees a character other than a
            // slash right after the scheme, so the loop stops before it can eat into the scheme.
            while (o.service.size() > 1 && o.service.back() == '/')
                o.service.pop_back();
        } else if (a == "--pause") {
            auto v = value();
            if (!v)
                return Error{"--pause needs BOT@AT:SECONDS"};
            auto m = readMoment(*v, true);
            if (!m)
                return Error{"--pause wants BOT@AT:SECONDS (say 2@30:8), not \"" + *v + "\""};
            // Capped before it is narrowed: 4294967297 would become bot 1 as a 32-bit int. Capped
            // to 1048576, it fails the range check below, since there are at most 64 bots.
            o.pauses.push_back({static_cast<int>(std::min<long long>(m->bot, 1 << 20)), m->at, m->seconds});
        } else if (a == "--kill") {
            auto v = value();
            if (!v)
                return Error{"--kill needs BOT@AT"};
            auto m = readMoment(*v, false);
            if (!m)
                return Error{"--kill wants BOT@AT (say 3@40), not \"" + *v + "\""};
            o.kills.push_back({static_cast<int>(std::min<long long>(m->bot, 1 << 20)), m->at});
        } else if (a == "--chat") {
            o.chat = true;
        } else if (a == "--latency") {
            o.latency = true;
        } else if (a == "--count") {
            auto n = number(1, 64);
            if (!n)
                return Error{n.error()};
            o.count = static_cast<int>(*n);
        } else if (a == "--mode") {
            auto v = value();
            // An optional without a value equals no string, so a missing value runs through to the
            // same error as a wrong one.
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
            // Kept as text, so leading zeros survive: 0042 stays four characters long.
            o.code = *v;
        } else if (a == "--create-private") {
            o.createPrivate = true;
        } else if (a == "--think") {
            // Zero is allowed here and means that the bot plays without a pause for thought.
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
            // The upper bound is the largest 32-bit unsigned number, so the cast below keeps the
            // value.
            auto n = number(1, 4294967295LL);
            if (!n)
                return Error{n.error()};
            o.seed = static_cast<unsigned>(*n);
        } else {
            return Error{"unknown option \"" + a + "\""};
        }
    }
    // Help needs no relay, so it returns before the checks that involve several options. A bad
    // option anywhere on the line has already been reported by then.
    if (o.help)
        return o;
    if (o.relay.empty())
        return Error{"--relay is needed"};
    if (!o.code.empty() && o.createPrivate)
        return Error{"--code and --create-private exclude each other"};
    // This holds whenever the option was given, because seconds() refuses 0.
    if (o.leaveAfter > 0 && o.count < 2)
        return Error{"--leave-after needs at least two bots"};
    if (o.chat && o.service.empty())
        return Error{"--chat needs --service: the chat signs in with the login's ticket"};
    // Bots are numbered from 1, as in the usage text.
    auto botInRange = [&](int bot) { return bot >= 1 && bot <= o.count; };
    for (const BotPause& p : o.pauses) {
        if (!botInRange(p.bot))
            return Error{"--pause names bot " + std::to_string(p.bot) + ", but there are bots 1 to " +
                         std::to_string(o.count)};
        // An absence includes its start but not its end: 2@30:8 covers 30 up to just before 38, so
        // 2@35:5 is refused and 2@38:5 accepted. Each pair is visited both ways round, so testing
        // one direction is enough. Entries are told apart by address, which lets two identical
        // pauses still count as overlapping.
        for (const BotPause& q : o.pauses)
            if (&p != &q && p.bot == q.bot && p.at <= q.at && q.at < p.at + p.seconds)
                return Error{"--pause: the absences of bot " + std::to_string(p.bot) + " overlap"};
    }
    for (const BotKill& k : o.kills) {
        if (!botInRange(k.bot))
            return Error{"--kill names bot " + std::to_string(k.bot) + ", but there are bots 1 to " +
                         std::to_string(o.count)};
        // A bot can die only once, whatever the moments: 3@40 together with 3@50 is refused.
        for (const BotKill& l : o.kills)
            if (&k != &l && k.bot == l.bot)
                return Error{"--kill names bot " + std::to_string(k.bot) + " twice"};
    }
    return o;
}

} // namespace mindi::bot
