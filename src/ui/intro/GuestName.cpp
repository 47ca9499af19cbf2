#include "ui/intro/GuestName.h"

#include "net/BadWordFilter.h"

namespace mindi {

namespace {

// Decodes one UTF-8 character at i (advancing i); a broken sequence reads as one byte.
char32_t nextCodePoint(std::string_view s, std::size_t& i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + len > s.size())
        len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            len = 1;
            cp = c;
            break;
        }
        cp = (cp << 6) | (cont & 0x3F);
    }
    i += len;
    return cp;
}

// White space as a regular expression's \s knows it, Unicode spaces included.
bool isSpace(char32_t c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

bool isKept(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ';
}

std::string trimBlanks(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Runs of white space made one blank, the ends trimmed.
std::string spacedName(std::string_view typed)
{
    std::string spaced;
    bool pendingBlank = false;
    for (std::size_t i = 0; i < typed.size();) {
        const std::size_t start = i;
        const char32_t c = nextCodePoint(typed, i);
        if (isSpace(c)) {
            pendingBlank = !spaced.empty();
            continue;
        }
        if (pendingBlank)
            spaced += ' ';
        pendingBlank = false;
        spaced.append(typed.substr(start, i - start));
    }
    return spaced;
}

// The cleaning without the cut to length.
std::string cleanWhole(std::string_view typed)
{
    // White space first, then everything but ASCII letters, digits and blanks goes.
    const std::string spaced = spacedName(typed);
    std::string kept;
    for (std::size_t i = 0; i < spaced.size();) {
        const char32_t c = nextCodePoint(spaced, i);
        if (isKept(c))
            kept += static_cast<char>(c);
    }
    // Removing characters can leave blanks at an end or side by side ("! Ana" or "Ana ! Bob").
    std::string tidy;
    for (char c : kept)
        if (c != ' ' || (!tidy.empty() && tidy.back() != ' '))
            tidy += c;
    return trimBlanks(tidy);
}

} // namespace

std::string cleanGuestName(std::string_view typed)
{
    std::string name = cleanWhole(typed);
    if (name.size() > static_cast<std::size_t>(MAX_NAME_LENGTH))
        name = trimBlanks(name.substr(0, MAX_NAME_LENGTH));
    return name;
}

bool cleaningDropsCharacters(std::string_view typed) { return cleanWhole(typed) != spacedName(typed); }

NameCheck checkGuestName(std::string_view typed)
{
    NameCheck check;
    check.name = cleanGuestName(typed);
    if (check.name.empty()) {
        check.verdict = NameVerdict::Empty;
        return check;
    }
    if (check.name.size() < static_cast<std::size_t>(MIN_NAME_LENGTH)) {
        check.verdict = NameVerdict::TooShort;
        return check;
    }
    // The cut to length may take a blocked word apart, or make one ("... hello" cut to
    // "... hell"): the name before the cut and the one stored both count.
    if (BadWordFilter::ContainsBadWord(check.name) || BadWordFilter::ContainsBadWord(cleanWhole(typed))) {
        check.verdict = NameVerdict::BlockedWord;
        return check;
    }
    check.verdict = NameVerdict::Accepted;
    return check;
}

} // namespace mindi
