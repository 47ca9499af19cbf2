// The game's command line: one argument per line of the input. Whatever is given, the parser
// answers options that are in range, or a message.
#include "FuzzSupport.h"

#include "app/Options.h"

using namespace mindi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto o = parseOptions(fuzz::splitArguments(fuzz::asText(data, size)));
    if (!o) {
        FUZZ_CHECK(!o.error().empty());
        return 0;
    }
    FUZZ_CHECK(o->width >= MIN_WINDOW_WIDTH && o->width <= MAX_WINDOW_SIDE);
    FUZZ_CHECK(o->height >= MIN_WINDOW_HEIGHT && o->height <= MAX_WINDOW_SIDE);
    FUZZ_CHECK(o->bet == 100 || o->bet == 200 || o->bet == 500);
    FUZZ_CHECK(o->mode == "cut" || o->mode == "hide");
    FUZZ_CHECK(o->benchFrames >= 0);
    FUZZ_CHECK(!o->profile.empty());
    FUZZ_CHECK(!o->fast || o->script);
    FUZZ_CHECK(o->benchFrames == 0 || o->table);
    FUZZ_CHECK(!o->benchStartup || (!o->script && o->benchFrames == 0));
    return 0;
}
