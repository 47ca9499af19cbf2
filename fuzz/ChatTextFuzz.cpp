// The room chat line reader over any text: strict JSON or the loose form with bare values. It
// answers a line or nothing, and a line it reads, written again as JSON, reads back to the
// same line. Typed text made fit to send holds only ASCII.
#include "FuzzSupport.h"

#include "net/ChatText.h"

using namespace mindi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto object = chattext::readLooseObject(text);
    auto line = chattext::readRoomLine(text);
    FUZZ_CHECK(line.has_value() == object.has_value());
    if (line) {
        const std::string written = chattext::writeRoomLine(line->name, line->message);
        auto again = chattext::readRoomLine(written);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(chattext::writeRoomLine(again->name, again->message) == written);
    }
    chattext::splitPrivate(text);
    const std::string cleaned = chattext::cleanTyped(text);
    for (char c : cleaned)
        FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
    return 0;
}
