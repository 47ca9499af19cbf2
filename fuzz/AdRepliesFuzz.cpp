// The advertising service's answers as the game reads them: an advertisement request's reply,
// a creative's picture, a reward token and a credit. The first byte picks the reader and the
// HTTP status; whatever the rest holds, a reply is a whole fill or a no-fill with a reason.
#include "FuzzSupport.h"

#include "ads/AdReply.h"

#include <cmath>

using namespace mindi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0];
    const int status = (pick & 0x80) ? 400 : 200;
    const std::string body(fuzz::asText(data + 1, size - 1));
    switch (pick & 3) {
    case 0: {
        AdReply r = decodeAdReply(status, body);
        if (r.fill) {
            FUZZ_CHECK(status == 200);
            FUZZ_CHECK(!r.ad.viewId.empty() && r.ad.viewId.size() <= 128);
            FUZZ_CHECK(r.ad.creative.id > 0);
            FUZZ_CHECK(r.ad.creative.format == "svg" || r.ad.creative.format == "png");
            FUZZ_CHECK(std::isfinite(r.ad.creative.duration) && r.ad.creative.duration >= 0 &&
                       r.ad.creative.duration <= MAX_CREATIVE_SECONDS);
            FUZZ_CHECK(r.ad.creative.kind != "video" || r.ad.creative.duration > 0);
            FUZZ_CHECK(!r.ad.rewarded || r.ad.creative.kind == "video");
        } else {
            FUZZ_CHECK(!r.reason.empty());
        }
        break;
    }
    case 1: {
        auto picture = decodeCreativeReply(status, body, 7, (pick & 4) ? "png" : "svg");
        if (picture)
            FUZZ_CHECK(!picture->empty() && picture->size() <= MAX_CREATIVE_BYTES);
        break;
    }
    case 2: {
        auto token = decodeRewardToken(status, body);
        if (token)
            FUZZ_CHECK(!token->empty() && token->size() <= 128);
        auto credit = decodeRewardCredit(status, body);
        if (credit)
            FUZZ_CHECK(*credit >= 0);
        break;
    }
    default: {
        auto bytes = decodeBase64(body);
        if (bytes)
            FUZZ_CHECK(bytes->size() == body.size() / 4 * 3 - (body.size() - body.find_last_not_of('=') - 1));
        break;
    }
    }
    return 0;
}
