// The chat frame decoder over any bytes, read as an operation and as an event: it answers a
// value or an error, and whatever it accepts encodes to bytes that decode to the same
// encoding again.
#include "FuzzSupport.h"

#include "ChatWire.h"

using namespace mindi;
using namespace mindi::chat;

namespace {

template <typename Decode>
void roundTrip(std::string_view bytes, Decode decode)
{
    auto first = decode(bytes);
    if (!first)
        return;
    std::string once = encode(*first.value);
    FUZZ_CHECK(once.size() <= bytes.size()); // the encoding is canonical or shorter
    auto second = decode(std::string_view(once));
    FUZZ_CHECK(static_cast<bool>(second));
    FUZZ_CHECK(*second.value == *first.value);
    FUZZ_CHECK(encode(*second.value) == once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes = fuzz::asText(data, size);
    roundTrip(bytes, [](std::string_view b) { return decodeOperation(b); });
    roundTrip(bytes, [](std::string_view b) { return decodeEvent(b); });
    if (auto ev = decodeEvent(bytes); ev)
        if (const auto* m = std::get_if<EvMessages>(&*ev.value))
            FUZZ_CHECK(m->senders.size() == m->texts.size());
    // Tight limits must refuse, never overrun.
    DecodeLimits tight{64, 8, 4};
    auto op = decodeOperation(bytes, tight);
    FUZZ_CHECK(!op || size <= 64);
    return 0;
}
