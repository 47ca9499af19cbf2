// The script reader over any text: it answers steps or a "file:line: ..." error, and every
// wait it lets through is a finite duration within the limit.
#include "FuzzSupport.h"

#include "engine/Script.h"

#include <cmath>

using namespace mindi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(fuzz::asText(data, size));
    auto steps = parseScript(text, "fuzz.txt");
    if (!steps) {
        FUZZ_CHECK(steps.error().rfind("fuzz.txt:", 0) == 0);
        return 0;
    }
    int line = 0;
    for (const ScriptStep& s : *steps) {
        FUZZ_CHECK(s.line > line);
        line = s.line;
        if (s.kind == ScriptStep::Kind::Wait)
            FUZZ_CHECK(std::isfinite(s.seconds) && s.seconds >= 0 && s.seconds <= MAX_WAIT_SECONDS);
        if (s.kind == ScriptStep::Kind::Tap || s.kind == ScriptStep::Kind::Shot)
            FUZZ_CHECK(!s.path.empty());
        if (s.kind == ScriptStep::Kind::Expect && s.what != "text")
            FUZZ_CHECK(s.value == "true" || s.value == "false");
    }
    return 0;
}
