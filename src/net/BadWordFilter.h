// The profanity filter of the name entry: a list of blocked words, each matched as a whole
// word (or words: an entry may hold blanks) anywhere in a text, ignoring letter case. An
// entry may use the wildcards '*' (any run of characters) and '?' (one character); the
// shipped list uses none. BadWordFilter holds the one shared filter, built from the shipped
// list on first use; the list never changes while the program runs, so every device shares it.
#pragma once

#include "engine/Result.h"

#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mindi {

class ProfanityFilter {
public:
    static constexpr const char* TEXT_REQUIRED = "Text is required";

    explicit ProfanityFilter(std::vector<std::string> blackListWords);

    const std::vector<std::string>& BlackListWords() const { return mBlackListWords; }

    // True as soon as one entry matches; an empty text is an error.
    Result<bool> ValidateTextContainsProfanity(std::string_view text) const;
    // Entry by entry in list order, every match becomes as many '*' as it has characters;
    // an empty text is an error.
    Result<std::string> CleanTextProfanity(std::string_view text) const;

    // The entry as a pattern: metacharacters (blanks included) escaped, then '*' made ".*?"
    // and '?' made ".", a leading ".*?" made "(^\b)*?", all between word boundaries.
    static std::string ToRegexPattern(std::string_view wildcardSearch);
    // One '*' per character of the matched text.
    static std::string StarCensoredMatch(std::string_view match);

private:
    std::vector<std::string> mBlackListWords;
    std::vector<std::regex> mPatterns;
};

class BadWordFilter {
public:
    // True when the text holds a blocked word; an empty text holds none.
    static bool ContainsBadWord(std::string_view text);
    // (contains a blocked word, the text with blocked words starred); an empty text is (false, "").
    static std::pair<bool, std::string> EvaluateText(std::string_view text);
    // The shipped list, in its order.
    static const std::vector<std::string>& GetBlackList();
    // The shared filter, built on first use.
    static const ProfanityFilter& profanityFilter();
};

} // namespace mindi
