// mindi-sim's command line: one argument per line of the input, after the program's name.
// The reader answers options in range (above all a frame step that lets a game end) or a
// message, the same through both of its entry points.
#include "FuzzSupport.h"

#include "SimOptions.h"

#include <cmath>

using namespace mindi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args = fuzz::splitArguments(fuzz::asText(data, size));
    args.insert(args.begin(), "mindi-sim");
    std::vector<std::string_view> views(args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());

    auto o = sim::parseOptions(views);
    auto fromArgv = sim::parseOptions(static_cast<int>(argv.size()), argv.data());
    FUZZ_CHECK(o.ok() == fromArgv.ok());
    if (!o) {
        FUZZ_CHECK(!o.error().empty());
        return 0;
    }
    FUZZ_CHECK(o->games >= 1 && o->games <= 100000000);
    FUZZ_CHECK(o->mode == sim::CUT || o->mode == sim::HIDE);
    FUZZ_CHECK(o->frameStep == 0 || (std::isfinite(o->frameStep) && o->frameStep >= sim::MIN_FRAME_STEP &&
                                     o->frameStep <= sim::MAX_FRAME_STEP));
    FUZZ_CHECK(o->frameStep == 0 || o->scene);
    return 0;
}
