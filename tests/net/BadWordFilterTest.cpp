/*
 * Checks the word filter at two levels: the fixed list with its name check, and the general filter
 * that turns entries into regular expressions. An entry is escaped, its wildcards are translated
 * and word boundaries are put around it; matches are then reported or replaced by stars. The
 * list's order matters, because cleaning applies the entries one after another.
 */
#include "net/BadWordFilter.h"

#include <gtest/gtest.h>

#include <string>

using namespace mindi;

// The size is checked first and stops the test, so the indexes below stay in range. The entries
// picked from the middle catch an insertion or a swap that keeps the size.
TEST(BadWordFilterTest, ListHasItsEntriesInOrder)
{
    const auto& list = BadWordFilter::GetBlackList();
    ASSERT_EQ(list.size(), 79u);
    EXPECT_EQ(list.front(), "anal");
    EXPECT_EQ(list[5], "dumb ass");
    EXPECT_EQ(list[41], "Goddamn");
    EXPECT_EQ(list[67], "sh1t");
    EXPECT_EQ(list.back(), "wtf");
    // A * or ? in an entry would be translated as a wildcard and match more than the word itself.
    for (const std::string& word : list)
        EXPECT_EQ(word.find_first_of("*?"), std::string::npos) << word << " uses a wildcard";
}

TEST(BadWordFilterTest, WholeWordsOnlyIgnoringCase)
{
    struct Case {
        const char* text;
        bool blocked;
    };
    // The allowed texts hold a listed word inside a longer one, as "hello" holds "hell", and the
    // boundary rule lets them pass. Punctuation ends a word, so "hell!" is blocked.
    const Case cases[] = {
        {"Bloody", true},      {"tithe", false},       {"Hell", true},       {"hello", false},  {"class", false},
        {"my ass", true},      {"WTF", true},          {"Dumb Ass", true},   {"f u c k", true}, {"God damn it", true},
        {"Scunthorpe", false}, {"sh1t happens", true}, {"Passenger", false}, {"hell!", true},   {"Ana Mara", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BadWordFilter::ContainsBadWord(c.text), c.blocked) << c.text;
}

// The filter refuses empty text with an error, while the name check turns that into false and an
// empty string.
TEST(BadWordFilterTest, EmptyTextIsAnErrorForTheFilterAndCleanForTheNameCheck)
{
    const ProfanityFilter& filter = BadWordFilter::profanityFilter();
    auto found = filter.ValidateTextContainsProfanity("");
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), "Text is required");
    auto cleaned = filter.CleanTextProfanity("");
    ASSERT_FALSE(cleaned.ok());
    EXPECT_EQ(cleaned.error(), "Text is required");
    EXPECT_FALSE(BadWordFilter::ContainsBadWord(""));
    EXPECT_EQ(BadWordFilter::EvaluateText(""), std::make_pair(false, std::string()));
}

TEST(ProfanityFilterTest, CleaningStarsEveryCharacterOfEveryMatch)
{
    const ProfanityFilter& filter = BadWordFilter::profanityFilter();
    struct Case {
        const char* text;
        const char* cleaned;
    };
    // The stars match the word's length, so the text around it keeps its place.
    const Case cases[] = {
        {"what the hell", "what the ****"},
        {"Hell and HELL, not hello", "**** and ****, not hello"},
        // Entries go in list order: "ass" comes before "dumb ass" and stars its part first.
        {"you dumb ass", "you dumb ***"},
        {"first class", "first class"},
    };
    for (const Case& c : cases) {
        auto cleaned = filter.CleanTextProfanity(c.text);
        ASSERT_TRUE(cleaned.ok()) << c.text;
        EXPECT_EQ(cleaned.value(), c.cleaned) << c.text;
    }
    EXPECT_EQ(BadWordFilter::EvaluateText("what the hell"), std::make_pair(true, std::string("what the ****")));
}

TEST(ProfanityFilterTest, PatternsEscapeAndTranslateWildcards)
{
    // Backslashes are doubled for C++; the pattern itself reads \bhell\b.
    EXPECT_EQ(ProfanityFilter::ToRegexPattern("hell"), "\\bhell\\b");
    EXPECT_EQ(ProfanityFilter::ToRegexPattern("dumb ass"), "\\bdumb\\ ass\\b");
    EXPECT_EQ(ProfanityFilter::ToRegexPattern("a.b+c"), "\\ba\\.b\\+c\\b");
    EXPECT_EQ(ProfanityFilter::ToRegexPattern("bad*"), "\\bbad.*?\\b");
    EXPECT_EQ(ProfanityFilter::ToRegexPattern("b?d"), "\\bb.d\\b");
    EXPECT_EQ(ProfanityFilter::ToRegexPattern("*bad"), "\\b(^\\b)*?bad\\b");
    EXPECT_EQ(ProfanityFilter::StarCensoredMatch("hell"), "****");
}

TEST(ProfanityFilterTest, WildcardEntriesAndMetacharactersMatchAsWritten)
{
    // A ? stands for exactly one character: "darn" fits dar?, but in "darts" the word goes on
    // after the t. A * takes any length, so zap* covers "zapping". The plus signs are escaped, so
    // c++ does not match "cpp".
    ProfanityFilter filter({"dar?", "zap*", "c++"});
    EXPECT_TRUE(filter.ValidateTextContainsProfanity("so DARN").value());
    EXPECT_FALSE(filter.ValidateTextContainsProfanity("darts me").value());
    EXPECT_TRUE(filter.ValidateTextContainsProfanity("zapping").value());
    EXPECT_FALSE(filter.ValidateTextContainsProfanity("cpp").value());
    EXPECT_EQ(filter.CleanTextProfanity("so darn").value(), "so ****");
}
