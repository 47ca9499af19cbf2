// The relay's frame decoder over any bytes, read as an operation, an event and a table
// message: it answers a value or an error, and whatever it accepts encodes to bytes that
// decode to the same encoding again.
#include "FuzzSupport.h"

#include "RelayWire.h"

using namespace mindi;
using namespace mindi::relay;

namespace {

template <typename Decode>
void roundTrip(std::string_view bytes, Decode decode)
{
    auto first = decode(bytes);
    if (!first)
        return;
    std::string once;
    if constexpr (std::is_same_v<std::decay_t<decltype(*first.value)>, TableMessage>)
        once = encodeTableMessage(*first.value);
    else
        once = encode(*first.value);
    FUZZ_CHECK(once.size() <= bytes.size() + 16 * 1024); // no blow-up beyond the input
    auto second = decode(std::string_view(once));
    FUZZ_CHECK(static_cast<bool>(second));
    std::string twice;
    if constexpr (std::is_same_v<std::decay_t<decltype(*second.value)>, TableMessage>)
        twice = encodeTableMessage(*second.value);
    else
        twice = encode(*second.value);
    FUZZ_CHECK(once == twice);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes = fuzz::asText(data, size);
    roundTrip(bytes, [](std::string_view b) { return decodeOperation(b); });
    roundTrip(bytes, [](std::string_view b) { return decodeEvent(b); });
    roundTrip(bytes, [](std::string_view b) { return decodeTableMessage(b); });
    // Tight limits must refuse, never overrun.
    DecodeLimits tight{64, 8, 4, 4, 4};
    auto op = decodeOperation(bytes, tight);
    FUZZ_CHECK(!op || size <= 64);
    return 0;
}
