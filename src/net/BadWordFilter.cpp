/*
 * Turns each blocked word into a regular expression once and runs these one after another over a
 * text. The constructor compiles what ToRegexPattern returns, in list order;
 * ValidateTextContainsProfanity stops at the first hit, while CleanTextProfanity feeds the output
 * of one pattern to the next. BadWordFilter wraps one shared instance and turns the error for
 * empty text into plain values.
 */
#include "net/BadWordFilter.h"

namespace mindi {

namespace {

// Characters a pattern must escape to match them literally, as a regex escaper does for
// user text: the metacharacters and the blank.
bool needsEscape(char c)
{
    switch (c) {
    case '\\':
    case '*':
    case '+':
    case '?':
    case '|':
    case '{':
    case '[':
    case '(':
    case ')':
    case '^':
    case '$':
    case '.':
    case '#':
    case ' ': return true;
    default: return false;
    }
}

// Searching resumes behind the inserted text, so a replacement is not scanned again. `from` must
// not be empty, or the loop would not end.
void replaceAll(std::string& s, std::string_view from, std::string_view to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::size_t codePoints(std::string_view s)
{
    std::size_t n = 0;
    // UTF-8 continuation bytes look like 10xxxxxx and are skipped, so "é" (C3 A9) counts once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

ProfanityFilter::ProfanityFilter(std::vector<std::string> blackListWords) : mBlackListWords(std::move(blackListWords))
{
    mPatterns.reserve(mBlackListWords.size());
    // Reads the member, because the parameter has been moved from.
    for (const std::string& word : mBlackListWords)
        mPatterns.emplace_back(ToRegexPattern(word), std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
}

std::string ProfanityFilter::ToRegexPattern(std::string_view wildcardSearch)
{
    std::string escaped;
    escaped.reserve(wildcardSearch.size() * 2);
    for (char c : wildcardSearch) {
        // Here continue goes on with the next character of the loop, past the generic escape
        // below.
        switch (c) {
        case '\t': escaped += "\\t"; continue;
        case '\n': escaped += "\\n"; continue;
        case '\r': escaped += "\\r"; continue;
        case '\f': escaped += "\\f"; continue;
        default: break;
        }
        if (needsEscape(c))
            escaped += '\\';
        escaped += c;
    }
    // Wildcards were escaped above like other metacharacters, so they are looked up in escaped
    // form. "da?n" becomes "da\?n", then "da.n", and ends as "\bda.n\b".
    replaceAll(escaped, "\\*", ".*?");
    replaceAll(escaped, "\\?", ".");
    if (escaped.rfind(".*?", 0) == 0)
        escaped.replace(0, 3, "(^\\b)*?");
    return "\\b" + escaped + "\\b";
}

std::string ProfanityFilter::StarCensoredMatch(std::string_view match) { return std::string(codePoints(match), '*'); }

Result<bool> ProfanityFilter::ValidateTextContainsProfanity(std::string_view text) const
{
    if (text.empty())
        return Error{TEXT_REQUIRED};
    for (const std::regex& pattern : mPatterns)
        if (std::regex_search(text.begin(), text.end(), pattern))
            return true;
    return false;
}

Result<std::string> ProfanityFilter::CleanTextProfanity(std::string_view text) const
{
    if (text.empty())
        return Error{TEXT_REQUIRED};
    std::string result(text);
    // A later entry sees the stars left by earlier ones: "ass" comes before "dumb ass" in the
    // shipped list, so "dumb ass" turns into "dumb ***" and the longer entry no longer matches.
    for (const std::regex& pattern : mPatterns) {
        std::string next;
        auto begin = std::sregex_iterator(result.begin(), result.end(), pattern);
        auto end = std::sregex_iterator();
        if (begin == end)
            continue;
        // Index of the first byte not yet copied. For "oh damn it" the match starts at 3: "oh "
        // and four stars are appended, copied becomes 7, and the rest, " it", follows after the
        // loop.
        std::size_t copied = 0;
        for (auto it = begin; it != end; ++it) {
            const std::smatch& m = *it;
            const auto at = static_cast<std::size_t>(m.position(0));
            next.append(result, copied, at - copied);
            next += StarCensoredMatch(m.str(0));
            copied = at + static_cast<std::size_t>(m.length(0));
        }
        next.append(result, copied, std::string::npos);
        // Assigned only now, since the iterators and matches point into result.
        result = std::move(next);
    }
    return result;
}

const std::vector<std::string>& BadWordFilter::GetBlackList()
{
    static const std::vector<std::string> list = {
        "anal",    "anus",    "arse",        "ass",          "dumbass",  "dumb ass", "ballsack", "balls",    "bastard",
        "bitch",   "biatch",  "bloody",      "blowjob",      "blow job", "bollock",  "bollok",   "boner",    "boob",
        "bugger",  "bum",     "butt",        "buttplug",     "clitoris", "cock",     "coon",     "crap",     "cunt",
        "damn",    "dick",    "dildo",       "dyke",         "fag",      "feck",     "fellate",  "fellatio", "felching",
        "fuck",    "f u c k", "fudgepacker", "fudge packer", "flange",   "Goddamn",  "God damn", "hell",     "homo",
        "jerk",    "jizz",    "knobend",     "knob end",     "labia",    "lmao",     "lmfao",    "muff",     "nigger",
        "nigga",   "omg",     "penis",       "piss",         "poop",     "prick",    "pube",     "pussy",    "queer",
        "scrotum", "sex",     "shit",        "s hit",        "sh1t",     "slut",     "smegma",   "spunk",    "tit",
        "tosser",  "turd",    "twat",        "vagina",       "wank",     "whore",    "wtf",
    };
    return list;
}

const ProfanityFilter& BadWordFilter::profanityFilter()
{
    static const ProfanityFilter filter(GetBlackList());
    return filter;
}

bool BadWordFilter::ContainsBadWord(std::string_view text)
{
    auto found = profanityFilter().ValidateTextContainsProfanity(text);
    return found.ok() && found.value();
}

std::pair<bool, std::string> BadWordFilter::EvaluateText(std::string_view text)
{
    if (text.empty())
        return {false, std::string()};
    auto cleaned = profanityFilter().CleanTextProfanity(text);
    // The flag comes from the original text, not from the starred one.
    return {ContainsBadWord(text), cleaned.ok() ? cleaned.value() : std::string(text)};
}

} // namespace mindi
