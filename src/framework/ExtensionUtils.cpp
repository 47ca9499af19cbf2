/*
 * Stateless helpers on numbers, UTF-8 text and colours, plus one piece of shared state, the random
 * generator. Seeding and both random draws go through randomGenerator, which picks the generator
 * of the current AppContext, so a seed affects only draws made while that same context is current.
 * Delayed calls are handed to the owner's scheduler with the owner as their key.
 */
#include "framework/ExtensionUtils.h"

#include "engine/AppContext.h"

#include <cctype>
#include <cmath>

namespace mindi {

namespace {

// One generator per device, so two devices of a test never disturb each other's draws.
struct SharedRandom {
    std::mt19937 generator{std::random_device{}()};
};

// UTF-8 continuation bytes have the form 10xxxxxx. In the pair C3 A9, masking gives C0 for the
// first byte and 80 for the second, so only the second matches.
bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

TimerId ExtensionUtils::InvokeDelayed(Component& owner, std::function<void()> action, double delay)
{
    return owner.context().scheduler().after(&owner, delay, std::move(action));
}

TimerId ExtensionUtils::InvokeDelayed(Node& owner, std::function<void()> action, double delay)
{
    return owner.context().scheduler().after(&owner, delay, std::move(action));
}

float ExtensionUtils::TruncateDecimal(float value, int places)
{
    // For 1.239 and 2 places, 123.9 is cut to 123 and gives 1.23. The cut goes toward zero, so
    // -1.239 gives -1.23.
    double factor = std::pow(10.0, places);
    return static_cast<float>(std::trunc(static_cast<double>(value) * factor) / factor);
}

std::string ExtensionUtils::Truncate(const std::string& text, int maxLength)
{
    // A negative limit means no limit.
    if (text.empty() || maxLength < 0)
        return text;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(static_cast<unsigned char>(text[i])))
            continue;
        // Tested only at the first byte of a character, so the cut falls between characters. "été"
        // with limit 2 stops at byte 3 and returns "ét".
        if (count == maxLength)
            return text.substr(0, i);
        ++count;
    }
    return text;
}

void ExtensionUtils::SetTransparency(Graphic* image, float alpha)
{
    if (!image)
        return;
    image->setColor(image->color().withAlpha(alpha));
}

bool ExtensionUtils::IsValidURL(std::string_view url)
{
    if (url.empty())
        return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    // The first colon ends the scheme, so later ones, as before a port, belong to the rest.
    // "localhost:80" therefore passes, with "localhost" read as the scheme.
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    std::string_view rest = url.substr(colon + 1);
    if (rest.empty())
        return false;
    // "//" opens an authority or, as in file:///, a path: something has to follow it.
    if (rest.substr(0, 2) == "//" && rest.size() == 2)
        return false;
    return true;
}

std::string ExtensionUtils::AddSpacesForCamelCase(const std::string& text)
{
    if (text.empty())
        return {};
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    out += text[0];
    for (std::size_t i = 1; i < text.size(); ++i) {
        // "PlayNow" becomes "Play Now", and a run of capitals is split as well: "ABTest" becomes
        // "A B Test". The cast matters because isupper is undefined for negative char values.
        if (std::isupper(static_cast<unsigned char>(text[i])) && text[i - 1] != ' ')
            out += ' ';
        out += text[i];
    }
    return out;
}

std::string ExtensionUtils::toUpper(std::string_view text)
{
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            out[i] = static_cast<char>(std::toupper(c));
            continue;
        }
        if (i + 1 >= out.size())
            break;
        // Only this second byte changes: C3 A9 becomes C3 89. The loop visits it next, but a
        // continuation byte matches neither lead byte below, so it is not changed twice.
        auto next = static_cast<unsigned char>(out[i + 1]);
        // U+00E0..U+00FE (but not the division sign U+00F7) sit 0x20 above their capitals.
        if (c == 0xC3 && next >= 0xA0 && next <= 0xBE && next != 0xB7)
            out[i + 1] = static_cast<char>(next - 0x20);
        // U+0153 oe ligature.
        else if (c == 0xC5 && next == 0x93)
            out[i + 1] = static_cast<char>(0x92);
    }
    return out;
}

std::mt19937& ExtensionUtils::randomGenerator()
{
    if (AppContext* ctx = AppContext::current())
        return ctx->getOrCreate<SharedRandom>().generator;
    static SharedRandom processWide;
    return processWide.generator;
}

void ExtensionUtils::seedRandom(std::uint32_t seed) { randomGenerator().seed(seed); }

int ExtensionUtils::randomIndex(int n)
{
    // Returns without drawing, so the generator does not advance. The 0 for an empty range is not
    // a valid index, so callers must check for empty lists themselves.
    if (n <= 1)
        return 0;
    std::uniform_int_distribution<int> pick(0, n - 1);
    return pick(randomGenerator());
}

float ExtensionUtils::randomRange(float lo, float hi)
{
    // The standard distribution requires lo <= hi.
    std::uniform_real_distribution<float> pick(lo, hi);
    return pick(randomGenerator());
}

} // namespace mindi
