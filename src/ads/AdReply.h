// What the advertising service answers, read strictly: an advertisement request's fill (the
// served view, its format and creative) or its no-fill, a creative's picture, a completed
// rewarded view's one-time token and a credited reward. Anything malformed, empty, out of
// range or of the wrong shape reads as a no-fill (or nothing), never as half an advertisement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mindi {

struct AdCreativeInfo {
    std::int64_t id = 0;
    std::string kind;   // "banner", "fullscreen" or "video"
    std::string format; // "svg" or "png"
    std::string name;
    std::string clickUrl;
    double duration = 0; // seconds a video creative runs
};

struct AdFill {
    std::string viewId;
    std::string format; // the unit's format
    bool test = false;
    bool rewarded = false;
    AdCreativeInfo creative;
};

struct AdReply {
    bool fill = false;
    AdFill ad;
    std::string reason; // why there is no advertisement
};

// Limits of what a reply may carry.
inline constexpr double MAX_CREATIVE_SECONDS = 120;
inline constexpr std::size_t MAX_CREATIVE_BYTES = 2 * 1024 * 1024;

// An advertisement request's answer (HTTP status and body).
AdReply decodeAdReply(int status, std::string_view body);
// A creative's picture bytes, checked against its announced format; nothing when they do not
// make a picture of that format.
std::optional<std::string> decodeCreativeReply(int status, std::string_view body, std::int64_t id,
                                               const std::string& format);
// A completed view's reward token; nothing for a view without one.
std::optional<std::string> decodeRewardToken(int status, std::string_view body);
// The balance after a credited reward; nothing when nothing was credited.
std::optional<int> decodeRewardCredit(int status, std::string_view body);

// Standard base64 (with padding); nothing for text that is not.
std::optional<std::string> decodeBase64(std::string_view text);

} // namespace mindi
