#include "ui/RichLabel.h"

#include <array>
#include <cctype>

namespace mindi {

namespace {

constexpr std::array<std::string_view, 5> TAG_NAMES = {"color", "b", "i", "size", "u"};

struct Tag {
    std::size_t end = 0; // one past '>'
    std::string_view name;
    std::string_view value; // after '=', quotes removed
    bool closing = false;
};

// The tag starting at text[pos] == '<', when it is one we know.
std::optional<Tag> readTag(std::string_view text, std::size_t pos)
{
    std::size_t close = text.find('>', pos);
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view inner = text.substr(pos + 1, close - pos - 1);
    Tag tag;
    tag.end = close + 1;
    if (!inner.empty() && inner.front() == '/') {
        tag.closing = true;
        inner.remove_prefix(1);
    }
    std::size_t eq = inner.find('=');
    std::string_view name = inner.substr(0, eq);
    bool known = false;
    for (std::string_view n : TAG_NAMES)
        known = known || n == name;
    if (!known || (tag.closing && eq != std::string_view::npos))
        return std::nullopt;
    tag.name = name;
    if (eq != std::string_view::npos) {
        std::string_view v = inner.substr(eq + 1);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        tag.value = v;
    }
    return tag;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<Color> parseColorValue(std::string_view v)
{
    struct Named {
        std::string_view name;
        Color color;
    };
    static constexpr Named NAMES[] = {
        {"white", Color::rgb(255, 255, 255)}, {"black", Color::rgb(0, 0, 0)},
        {"red", Color::rgb(255, 0, 0)},       {"green", Color::rgb(0, 255, 0)},
        {"blue", Color::rgb(0, 0, 255)},      {"yellow", Color::rgb(255, 235, 4)},
        {"orange", Color::rgb(255, 128, 0)},  {"purple", Color::rgb(160, 32, 240)},
        {"grey", Color::rgb(128, 128, 128)},  {"gray", Color::rgb(128, 128, 128)},
        {"cyan", Color::rgb(0, 255, 255)},    {"magenta", Color::rgb(255, 0, 255)},
    };
    for (const auto& n : NAMES)
        if (n.name == v)
            return n.color;
    if (v.size() != 7 && v.size() != 9)
        return std::nullopt;
    if (v.front() != '#')
        return std::nullopt;
    int channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        int hi = hexDigit(v[i + 1]);
        int lo = i + 2 < v.size() ? hexDigit(v[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        channels[i / 2] = hi * 16 + lo;
    }
    return Color::rgb(channels[0], channels[1], channels[2], channels[3]);
}

} // namespace

std::string RichLabel::stripTags(std::string_view richText)
{
    std::string out;
    out.reserve(richText.size());
    for (std::size_t i = 0; i < richText.size();) {
        if (richText[i] == '<')
            if (auto tag = readTag(richText, i)) {
                i = tag->end;
                continue;
            }
        out += richText[i++];
    }
    return out;
}

std::optional<Color> RichLabel::firstColor(std::string_view richText)
{
    for (std::size_t i = richText.find('<'); i != std::string_view::npos; i = richText.find('<', i + 1))
        if (auto tag = readTag(richText, i); tag && !tag->closing && tag->name == "color")
            return parseColorValue(tag->value);
    return std::nullopt;
}

bool RichLabel::hasBold(std::string_view richText)
{
    for (std::size_t i = richText.find('<'); i != std::string_view::npos; i = richText.find('<', i + 1))
        if (auto tag = readTag(richText, i); tag && !tag->closing && tag->name == "b")
            return true;
    return false;
}

void RichLabel::awake()
{
    if (!label)
        label = node().get<Label>();
}

void RichLabel::setText(std::string richText)
{
    mText = std::move(richText);
    if (!label)
        label = node().get<Label>();
    if (!label)
        return;
    label->setText(stripTags(mText));
    if (auto c = firstColor(mText))
        label->setColor(*c);
    if (hasBold(mText))
        label->setBold(true);
}

} // namespace mindi
