/*
 * Turns the command line into an Options value or the message for the first thing wrong with it.
 * One pass goes through the words from left to right, each option checking its own value as it is
 * read, and the rules between options are tested once the pass is over. Nothing is printed, opened
 * or started here: the caller shows the message and the usage text. Options that were not given
 * keep the defaults of the struct, and several later checks rely on those defaults meaning "not
 * asked for".
 */
#include "app/Options.h"

#include "engine/WholeNumber.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace mindi {

// Points to a string literal, so the caller must not free it. main prints it to stdout for --help
// and to stderr after a bad option.
const char* usageText()
{
    return "usage: mindi [options]\n"
           "  --profile NAME     preferences and device id of their own (default: default)\n"
           "  --offscreen        no window on screen and no audio device\n"
           "  --script FILE      run a script of steps (wait, tap, back, key, shot, expect, quit)\n"
           "  --fast             with --script: manual clock, idle time skipped\n"
           "  --size WxH         window size (default 1280x720)\n"
           "  --demo             the foundation demo scene\n"
           "  --table offline    start at an offline table (with --mode cut|hide, --bet 100|200|500,\n"
           "                     --seed N for the same deals every time)\n"
           "  --bench-frames N   measure N frames of a running table (with --table offline)\n"
           "  --bench-startup    print the time from start to the first frame shown, then quit\n"
           "  --log              diagnostics to stderr\n"
           "  --online           play as an online title against the account service (the default)\n"
           "  --offline          play as an offline title: no account service, all on the device\n"
           "  --service URL      the account service (default: $MINDI_SERVICE_URL or\n"
           "                     http://127.0.0.1:8450, started here when nothing answers)\n"
           "  --relay URL        the realtime relay of online tables (default: $MINDI_RELAY_URL or\n"
           "                     ws://127.0.0.1:8460/)\n"
           "  --help             this text\n";
}

namespace {

// A whole number in [lo, hi] written as plain digits (no sign, blanks or suffix).
template <typename T>
bool parseNumber(const std::string& s, T lo, T hi, T& out)
{
    const std::optional<T> v = readWholeNumber<T>(s);
    // `out` is written only once the number has passed both limits, so a refused value leaves the
    // default in place.
    if (!v || *v < lo || *v > hi)
        return false;
    out = *v;
    return true;
}

} // namespace

// A repeated option simply overwrites the earlier one: `--bet 100 --bet 500` plays for 500. --help
// does not end the pass, so a bad option after it is still reported as an error.
Result<Options> parseOptions(const std::vector<std::string>& args)
{
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Captures `i` by reference and moves it on, so the loop does not read the value again as
        // an option. The next word is taken whatever it looks like: `--profile --fast` names the
        // profile "--fast" and leaves fast mode off.
        auto value = [&](const char* name) -> Result<std::string> {
            if (i + 1 >= args.size())
                return Error{std::string(name) + " needs a value"};
            return args[++i];
        };
        if (a == "--offscreen") {
            o.offscreen = true;
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--log") {
            o.log = true;
        } else if (a == "--bench-startup") {
            o.benchStartup = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--online") {
            o.online = true;
        } else if (a == "--offline") {
            o.offline = true;
        } else if (a == "--service") {
            auto v = value("--service");
            if (!v)
                return Error{v.error()};
            // rfind with position 0 can match only at the very start, which makes it a prefix
            // test. An empty value fails it as well, so an empty o.service afterwards means that
            // --service was not given.
            if (v->rfind("http://", 0) != 0 && v->rfind("https://", 0) != 0)
                return Error{"--service needs an http:// or https:// address"};
            o.service = *v;
        } else if (a == "--relay") {
            auto v = value("--relay");
            if (!v)
                return Error{v.error()};
            if (v->rfind("ws://", 0) != 0)
                return Error{"--relay needs a ws:// address"};
            o.relay = *v;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--profile") {
            auto v = value("--profile");
            if (!v)
                return Error{v.error()};
            if (v->empty())
                return Error{"--profile needs a non-empty name"};
            o.profile = *v;
        } else if (a == "--script") {
            auto v = value("--script");
            if (!v)
                return Error{v.error()};
            // Just the name is kept. main loads the script before it opens a window, and a file
            // that cannot be used is reported there.
            o.script = *v;
        } else if (a == "--size") {
            auto v = value("--size");
            if (!v)
                return Error{v.error()};
            // A frame buffer beyond MAX_WINDOW_SIDE would take gigabytes before a pixel is drawn.
            auto x = v->find('x');
            // Splits at the first x: "1920x1080" gives "1920" and "1080", while "1920x1080x2"
            // leaves "1080x2" for the height and is refused. The test for a missing x has to come
            // first, since the substr calls depend on a real position.
            if (x == std::string::npos || !parseNumber(v->substr(0, x), MIN_WINDOW_WIDTH, MAX_WINDOW_SIDE, o.width) ||
                !parseNumber(v->substr(x + 1), MIN_WINDOW_HEIGHT, MAX_WINDOW_SIDE, o.height))
                return Error{"--size wants WIDTHxHEIGHT from " + std::to_string(MIN_WINDOW_WIDTH) + "x" +
                             std::to_string(MIN_WINDOW_HEIGHT) + " to " + std::to_string(MAX_WINDOW_SIDE) + "x" +
                             std::to_string(MAX_WINDOW_SIDE) + ", e.g. 1920x1080, not '" + *v + "'"};
        } else if (a == "--bench-frames") {
            auto v = value("--bench-frames");
            if (!v)
                return Error{v.error()};
            // Starts at 1 because 0 is the default and stands for no bench.
            if (!parseNumber(*v, 1, std::numeric_limits<int>::max(), o.benchFrames))
                return Error{"--bench-frames wants a whole number from 1 to " +
                             std::to_string(std::numeric_limits<int>::max()) + ", not '" + *v + "'"};
        } else if (a == "--table") {
            auto v = value("--table");
            if (!v)
                return Error{v.error()};
            if (*v != "offline")
                return Error{"--table knows only offline for now"};
            o.table = *v;
        } else if (a == "--mode") {
            auto v = value("--mode");
            if (!v)
                return Error{v.error()};
            if (*v != "cut" && *v != "hide")
                return Error{"--mode wants cut or hide"};
            o.mode = *v;
        } else if (a == "--seed") {
            auto v = value("--seed");
            if (!v)
                return Error{v.error()};
            std::uint32_t seed = 0;
            // The limits are spelled as std::uint32_t so that all arguments agree on one T. Zero
            // is a usable seed, which is why o.seed is an optional and not a number with a
            // reserved value.
            if (!parseNumber(*v, std::uint32_t{0}, std::numeric_limits<std::uint32_t>::max(), seed))
                return Error{"--seed wants a whole number from 0 to " +
                             std::to_string(std::numeric_limits<std::uint32_t>::max()) + ", not '" + *v + "'"};
            o.seed = seed;
        } else if (a == "--bet") {
            auto v = value("--bet");
            if (!v)
                return Error{v.error()};
            // The range alone would let 300 through, so the three stakes are compared as well.
            // o.bet already holds 300 by then, but the error return drops the whole of `o`.
            if (!parseNumber(*v, 100, 500, o.bet) || (o.bet != 100 && o.bet != 200 && o.bet != 500))
                return Error{"--bet wants 100, 200 or 500, not '" + *v + "'"};
        } else {
            return Error{"unknown option " + a};
        }
    }
    // These rules wait until all words are read, so the order of the options makes no difference.
    if (o.online && o.offline)
        return Error{"--online and --offline exclude each other"};
    if (o.offline && !o.service.empty())
        return Error{"--service goes with an online title, not --offline"};
    // The fast loop in main draws nothing to the window, so without a script there would be
    // nothing to see or to steer it.
    if (o.fast && !o.script)
        return Error{"--fast needs --script"};
    // Each would defeat the other: main leaves its loop at the first frame shown, cutting a script
    // short, and a frame bench returns before that loop is reached.
    if (o.benchStartup && (o.script || o.benchFrames > 0))
        return Error{"--bench-startup goes without --script and --bench-frames"};
    // It is enough to test that o.table is set, because "offline" is the only value accepted
    // above.
    if (o.benchFrames > 0 && !o.table)
        return Error{"--bench-frames needs --table offline"};
    return o;
}

} // namespace mindi
