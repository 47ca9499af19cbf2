/*
 * Decodes the advertising service's replies and checks each field before a caller sees it. Each
 * decoder first takes the "data" object through dataOf, which refuses a wrong status, deep nesting
 * and broken JSON, and then reads its own members. Nothing throws on a malformed reply:
 * decodeAdReply answers with a no-fill and a reason, the others with an empty optional. The
 * creative's picture comes as base64 text and is compared with the requested id and format before
 * its bytes are accepted.
 */
#include "ads/AdReply.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace mindi {

using nlohmann::json;

namespace {

// A fill nests three deep (reply, data, creative), so the limit leaves room for added members.
constexpr std::size_t MAX_REPLY_DEPTH = 8;
constexpr std::size_t MAX_ID_CHARS = 128;
constexpr std::size_t MAX_NAME_CHARS = 200;
constexpr std::size_t MAX_URL_CHARS = 1000;

// The "data" object of a successful reply, or nothing.
std::optional<json> dataOf(int status, std::string_view body)
{
    if (status != 200 || body.empty())
        return std::nullopt;
    // Deep nesting is refused before it is parsed.
    std::size_t depth = 0;
    // Brackets inside a string are text and must not count: {"a":"[[["} has depth 1. The escape
    // flag keeps \" from ending the string early.
    bool inString = false, escaped = false;
    for (char c : body) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // The depth is raised before the comparison, so eight open levels pass and the ninth
            // is refused.
            if (++depth > MAX_REPLY_DEPTH)
                return std::nullopt;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    // With exceptions off, broken JSON comes back as a discarded value, which fails the object
    // test below.
    json j = json::parse(body, nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    auto d = j.find("data");
    if (d == j.end() || !d->is_object())
        return std::nullopt;
    return *d;
}

// Nothing means the member is unusable. An optional member that is missing gives an empty string
// instead, but one of the wrong type or too long is still refused. The length is counted in bytes,
// so accented letters use up more than one.
std::optional<std::string> text(const json& j, const char* key, std::size_t maxChars, bool required = true)
{
    auto it = j.find(key);
    if (it == j.end())
        return required ? std::nullopt : std::optional<std::string>(std::string());
    if (!it->is_string())
        return std::nullopt;
    std::string s = it->get<std::string>();
    if (s.size() > maxChars || (required && s.empty()))
        return std::nullopt;
    return s;
}

// Only lower-case digits pass: "0af3" is accepted, "0AF3" is not.
bool hexKey(const std::string& s)
{
    if (s.empty() || s.size() > MAX_ID_CHARS)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool oneOf(const std::string& s, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (s == n)
            return true;
    return false;
}

AdReply noFill(std::string reason)
{
    AdReply r;
    r.reason = std::move(reason);
    return r;
}

} // namespace

// The checks run from the outside in: status, fill flag, view, flags, creative, and last how these
// fit together. Each failure returns a fresh no-fill, so values already stored in r are not passed
// on.
AdReply decodeAdReply(int status, std::string_view body)
{
    auto data = dataOf(status, body);
    if (!data)
        return noFill(status == 200 ? "a reply that cannot be read" : "the service answered " + std::to_string(status));
    auto fill = data->find("Fill");
    if (fill == data->end() || !fill->is_boolean())
        return noFill("a reply without a fill");
    if (!fill->get<bool>()) {
        // A reason that is missing, empty, too long or not a string falls back to the plain "no
        // fill".
        auto reason = text(*data, "Reason", MAX_NAME_CHARS, false);
        return noFill(reason && !reason->empty() ? *reason : "no fill");
    }
    AdReply r;
    auto view = text(*data, "ViewId", MAX_ID_CHARS);
    auto format = text(*data, "Format", 32);
    if (!view || !hexKey(*view) || !format ||
        !oneOf(*format, {"banner", "interstitial", "rewarded", "appopen", "video", "rewardedVideo"}))
        return noFill("a fill without a view");
    r.ad.viewId = *view;
    r.ad.format = *format;
    // Both flags are optional and keep their default when missing; a value such as 1 or "true" is
    // refused, not converted.
    for (auto [key, out] : {std::pair<const char*, bool*>{"Test", &r.ad.test}, {"Rewarded", &r.ad.rewarded}}) {
        auto it = data->find(key);
        if (it != data->end()) {
            if (!it->is_boolean())
                return noFill("a fill with a bad flag");
            *out = it->get<bool>();
        }
    }
    auto c = data->find("Creative");
    if (c == data->end() || !c->is_object())
        return noFill("a fill without a creative");
    AdCreativeInfo& info = r.ad.creative;
    auto id = c->find("Id");
    if (id == c->end() || !id->is_number_integer() || id->get<std::int64_t>() <= 0)
        return noFill("a creative without an id");
    info.id = id->get<std::int64_t>();
    auto kind = text(*c, "Kind", 16);
    auto picture = text(*c, "Format", 8);
    auto name = text(*c, "Name", MAX_NAME_CHARS, false);
    auto click = text(*c, "ClickUrl", MAX_URL_CHARS, false);
    if (!kind || !oneOf(*kind, {"banner", "fullscreen", "video"}) || !picture || !oneOf(*picture, {"svg", "png"}) ||
        !name || !click)
        return noFill("a creative that cannot be shown");
    // rfind with position 0 matches only at the start, so this is a prefix test. An empty link is
    // allowed, but another scheme makes the whole fill unusable.
    if (!click->empty() && click->rfind("https://", 0) != 0 && click->rfind("http://", 0) != 0)
        return noFill("a creative with a bad link");
    info.kind = *kind;
    info.format = *picture;
    info.name = *name;
    info.clickUrl = *click;
    // A missing duration keeps its default. Infinite and negative values are refused here because
    // the running time later drives the countdown and progress bar.
    if (auto d = c->find("Duration"); d != c->end()) {
        if (!d->is_number() || !std::isfinite(d->get<double>()) || d->get<double>() < 0 ||
            d->get<double>() > MAX_CREATIVE_SECONDS)
            return noFill("a creative with a bad duration");
        info.duration = d->get<double>();
    }
    // A video creative has a running time; a rewarded view is watched for it.
    if (info.kind == "video" && info.duration <= 0)
        return noFill("a video creative without a running time");
    // The outer format and the creative's kind are sent separately and may disagree; a rewarded
    // view needs a video to watch, and a banner place needs a banner creative.
    if (r.ad.rewarded && info.kind != "video")
        return noFill("a rewarded fill without a video");
    if (r.ad.format == "banner" && info.kind != "banner")
        return noFill("a banner fill without a banner");
    // Set last, so a reply counts as a fill only after every check above has passed.
    r.fill = true;
    return r;
}

// Four characters of six bits make three bytes: "TWFu" gives 19, 22, 5 and 46, joined to 0x4D616E,
// which is "Man". Spaces and line breaks are refused, and empty text decodes to an empty string.
std::optional<std::string> decodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=') {
                // Padding only at the very end, in the last two places.
                if (i + 4 != text.size() || k < 2)
                    return std::nullopt;
                ++pad;
                v[k] = 0;
                continue;
            }
            // Once padding has begun, only padding may follow, so "TQ=A" is refused.
            if (pad > 0)
                return std::nullopt;
            v[k] = value(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        const unsigned n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                           (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
        out += static_cast<char>((n >> 16) & 0xff);
        // Each padding character drops one byte: "TQ==" yields just "M", and "TWE=" yields "Ma".
        if (pad < 2)
            out += static_cast<char>((n >> 8) & 0xff);
        if (pad < 1)
            out += static_cast<char>(n & 0xff);
    }
    return out;
}

std::optional<std::string> decodeCreativeReply(int status, std::string_view body, std::int64_t id,
                                               const std::string& format)
{
    auto data = dataOf(status, body);
    if (!data)
        return std::nullopt;
    auto gotId = data->find("Id");
    auto gotFormat = text(*data, "Format", 8);
    // The division rounds down, so the added 4 makes room for a last, partly filled group. The
    // decoded text may then exceed the limit by a few bytes, which is why the size is tested again
    // after decoding.
    auto encoded = text(*data, "Data", MAX_CREATIVE_BYTES / 3 * 4 + 4);
    if (gotId == data->end() || !gotId->is_number_integer() || gotId->get<std::int64_t>() != id || !gotFormat ||
        *gotFormat != format || !encoded)
        return std::nullopt;
    auto bytes = decodeBase64(*encoded);
    if (!bytes || bytes->empty() || bytes->size() > MAX_CREATIVE_BYTES)
        return std::nullopt;
    // The eight-byte signature that opens every PNG file. Shorter data compares unequal, so it
    // needs no length test of its own.
    static const std::string PNG("\x89PNG\r\n\x1a\n", 8);
    if (format == "png" && bytes->compare(0, PNG.size(), PNG) != 0)
        return std::nullopt;
    // The tag is searched for anywhere, because an XML declaration or a comment may stand before
    // it.
    if (format == "svg" && bytes->find("<svg") == std::string::npos)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> decodeRewardToken(int status, std::string_view body)
{
    auto data = dataOf(status, body);
    if (!data)
        return std::nullopt;
    auto token = text(*data, "RewardToken", MAX_ID_CHARS);
    // The token must have the same form as a view id; anything else counts as no reward.
    if (!token || !hexKey(*token))
        return std::nullopt;
    return token;
}

std::optional<int> decodeRewardCredit(int status, std::string_view body)
{
    auto data = dataOf(status, body);
    if (!data)
        return std::nullopt;
    auto balance = data->find("Balance");
    if (balance == data->end() || !balance->is_number_integer())
        return std::nullopt;
    // The balance is read in 64 bits and checked before it is narrowed, so 2147483648 is refused
    // where a direct read could turn negative. Zero is a valid balance.
    const auto b = balance->get<std::int64_t>();
    if (b < 0 || b > 2147483647)
        return std::nullopt;
    return static_cast<int>(b);
}

} // namespace mindi
