/*
 * Reads the simulator's arguments into an Options value, or returns the first refusal as text. The
 * argc/argv overload wraps its strings in views and passes them to the span overload, which walks
 * them once from left to right and checks each value as it is taken. The one rule that ties two
 * switches together waits until the walk is over, so their order does not matter. A repeated
 * switch overwrites the earlier value.
 */
#include "SimOptions.h"

#include "engine/WholeNumber.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace mindi::sim {

const char* const USAGE = "usage: mindi-sim --games N --seed S [--mode cut|hide] [--json] [--log FILE]\n"
                          "                 [--scene [--frame-step SECONDS]]\n";

namespace {

std::optional<long long> readInt(std::string_view text) { return readWholeNumber<long long>(text); }
std::optional<double> readNumber(std::string_view text) { return readWholeNumber<double>(text); }

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

} // namespace

Result<Options> parseOptions(std::span<const std::string_view> args)
{
    Options o;
    bool frameStepGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view a = args[i];
        // The argument's value, or none at the end of the line.
        auto value = [&]() -> std::optional<std::string_view> {
            // Moves the loop's own index on, so the value is not read again as a switch. Whatever
            // comes next is taken: "--log --json" names a log file "--json".
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        auto missing = [&](const char* what) { return Error{std::string(a) + " needs " + what}; };
        if (a == "--games") {
            auto v = value();
            if (!v)
                return missing("a number of games");
            auto n = readInt(*v);
            // The range is tested on the long long, before the cast, so the int below cannot
            // overflow.
            if (!n || *n < 1 || *n > 100000000)
                return Error{"--games wants a whole number from 1 to 100000000, not " + quoted(*v)};
            o.games = static_cast<int>(*n);
        } else if (a == "--seed") {
            auto v = value();
            if (!v)
                return missing("a seed");
            auto n = readInt(*v);
            if (!n || *n < 0 || *n > 0xFFFFFFFFLL)
                return Error{"--seed wants a whole number from 0 to 4294967295, not " + quoted(*v)};
            o.seed = static_cast<std::uint32_t>(*n);
        } else if (a == "--mode") {
            auto v = value();
            if (!v)
                return missing("cut or hide");
            if (*v == "cut")
                o.mode = CUT;
            else if (*v == "hide")
                o.mode = HIDE;
            else
                return Error{"--mode is cut or hide, not " + quoted(*v)};
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--scene") {
            o.scene = true;
        } else if (a == "--frame-step") {
            auto v = value();
            if (!v)
                return missing("a frame length in seconds");
            auto n = readNumber(*v);
            // NaN compares false with both bounds, so without isfinite it would pass.
            if (!n || !std::isfinite(*n) || *n < MIN_FRAME_STEP || *n > MAX_FRAME_STEP)
                return Error{"--frame-step wants seconds from 0.001 to 10, not " + quoted(*v)};
            o.frameStep = *n;
            frameStepGiven = true;
        } else if (a == "--log") {
            auto v = value();
            if (!v)
                return missing("a file name");
            if (v->empty())
                return Error{"--log wants a file name, not an empty one"};
            o.logFile = std::string(*v);
        } else if (a == "--help" || a == "-h") {
            // Reading goes on after this, so a bad argument behind --help is still refused.
            o.help = true;
        } else {
            return Error{"unknown argument " + quoted(a)};
        }
    }
    if (frameStepGiven && !o.scene)
        return Error{"--frame-step moves the full table's clock: it needs --scene"};
    return o;
}

Result<Options> parseOptions(int argc, const char* const* argv)
{
    std::vector<std::string_view> args;
    // A string_view must not be built from a null pointer, so a null entry becomes an empty
    // argument.
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    return parseOptions(args);
}

} // namespace mindi::sim
