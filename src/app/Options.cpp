#include "app/Options.h"

#include <charconv>

namespace mindi {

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
           "  --help             this text\n";
}

namespace {
bool parseInt(const std::string& s, int& out)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
} // namespace

Result<Options> parseOptions(const std::vector<std::string>& args)
{
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
            o.script = *v;
        } else if (a == "--size") {
            auto v = value("--size");
            if (!v)
                return Error{v.error()};
            auto x = v->find('x');
            if (x == std::string::npos || !parseInt(v->substr(0, x), o.width) || !parseInt(v->substr(x + 1), o.height) ||
                o.width < 160 || o.height < 90)
                return Error{"--size wants WIDTHxHEIGHT, e.g. 1920x1080"};
        } else if (a == "--bench-frames") {
            auto v = value("--bench-frames");
            if (!v)
                return Error{v.error()};
            if (!parseInt(*v, o.benchFrames) || o.benchFrames <= 0)
                return Error{"--bench-frames wants a positive number"};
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
            int seed = 0;
            if (!parseInt(*v, seed) || seed < 0)
                return Error{"--seed wants a non-negative number"};
            o.seed = static_cast<unsigned>(seed);
        } else if (a == "--bet") {
            auto v = value("--bet");
            if (!v)
                return Error{v.error()};
            if (!parseInt(*v, o.bet) || (o.bet != 100 && o.bet != 200 && o.bet != 500))
                return Error{"--bet wants 100, 200 or 500"};
        } else {
            return Error{"unknown option " + a};
        }
    }
    if (o.fast && !o.script)
        return Error{"--fast needs --script"};
    if (o.benchStartup && (o.script || o.benchFrames > 0))
        return Error{"--bench-startup goes without --script and --bench-frames"};
    if (o.benchFrames > 0 && !o.table)
        return Error{"--bench-frames needs --table offline"};
    return o;
}

} // namespace mindi
