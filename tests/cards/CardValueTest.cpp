/*
 * Pins a card's two text forms, the code such as "10,h, 0" and the short name such as "H10", to
 * one set of CardValue numbers. A table drives parseCardCode field by field, and bad input goes to
 * both parsers to see it refused with a message. A walk over freshDeckCodes then takes each card
 * from code to value to name and back. The tests share nothing but a constant table, so their
 * order does not matter.
 */
#include "CardTestSupport.h"

#include "cards/CardValue.h"
#include "cards/Deck.h"

#include <gtest/gtest.h>

#include <set>

using namespace mindi;

namespace {

// The ace shows why the numbers are kept apart: rank puts it above the king (14), faceValue keeps
// it at 1 and value counts it as 10. The expected name follows faceValue, so "a,s, 0" gives S1 and
// not S14.
struct CodeCase {
    const char* code;
    CardSymbols suit;
    FaceCards face;
    int rank, faceValue, value, deck;
    const char* name;
};

// Rows fill the fields by position, and four of them are adjacent ints, so a swapped pair still
// compiles. Letter and number spellings of one face, such as "k" and "13", must agree in all
// fields.
const CodeCase CODE_CASES[] = {
    {"10,h, 0", CardSymbols::Heart, FaceCards::Ten, 10, 10, 10, 0, "H10"},
    {"10, h, 0", CardSymbols::Heart, FaceCards::Ten, 10, 10, 10, 0, "H10"},
    {"a,s, 0", CardSymbols::Spade, FaceCards::Ace, 14, 1, 10, 0, "S1"},
    {"1,s, 0", CardSymbols::Spade, FaceCards::Ace, 14, 1, 10, 0, "S1"},
    {"k,c, 0", CardSymbols::Club, FaceCards::King, 13, 13, 10, 0, "C13"},
    {"13,c, 0", CardSymbols::Club, FaceCards::King, 13, 13, 10, 0, "C13"},
    {"j,d, 0", CardSymbols::Diamond, FaceCards::Jack, 11, 11, 10, 0, "D11"},
    {"11,d, 0", CardSymbols::Diamond, FaceCards::Jack, 11, 11, 10, 0, "D11"},
    {"q,h, 2", CardSymbols::Heart, FaceCards::Queen, 12, 12, 10, 2, "H12"},
    {"2,c, 0", CardSymbols::Club, FaceCards::Two, 2, 2, 2, 0, "C2"},
    {"9,d, 0", CardSymbols::Diamond, FaceCards::Nine, 9, 9, 9, 0, "D9"},
    // No suit letter anywhere: no suit; the joker's numbers are all -5.
    {"0,x, 0", CardSymbols::None, FaceCards::None, -5, -5, -5, 0, "N-5"},
    // The last of s, d, h, c found wins.
    {"q,sh, 0", CardSymbols::Heart, FaceCards::Queen, 12, 12, 10, 0, "H12"},
    {"q,hc, 0", CardSymbols::Club, FaceCards::Queen, 12, 12, 10, 0, "C12"},
    // Deck copy: blanks allowed, unreadable or missing gives 0.
    {"7,s,  3 ", CardSymbols::Spade, FaceCards::Seven, 7, 7, 7, 3, "S7"},
    {"7,s, x", CardSymbols::Spade, FaceCards::Seven, 7, 7, 7, 0, "S7"},
    {"7,s", CardSymbols::Spade, FaceCards::Seven, 7, 7, 7, 0, "S7"},
};

} // namespace

TEST(CardCode, ReadsFaceTableSuitAndDeckCopy)
{
    for (const auto& c : CODE_CASES) {
        SCOPED_TRACE(c.code);
        auto v = parseCardCode(c.code);
        // The assertion keeps v from being read when it holds an error. It also leaves the whole
        // test, so later rows do not run.
        ASSERT_TRUE(v.ok()) << v.error();
        EXPECT_EQ(v->symbol, c.suit);
        EXPECT_EQ(v->face, c.face);
        EXPECT_EQ(v->rank, c.rank);
        EXPECT_EQ(v->faceValue, c.faceValue);
        EXPECT_EQ(v->value, c.value);
        EXPECT_EQ(v->deck, c.deck);
        EXPECT_EQ(cardName(*v), c.name);
    }
}

TEST(CardCode, RejectsUnknownFacesWithTheCodeInTheMessage)
{
    // "14" is refused although it is the ace's rank, because the face field takes face values.
    // Letters are lower case here, and a number with trailing text such as "1x" does not count.
    for (const char* bad : {"x,h, 0", "", ",h, 0", "14,h, 0", "-2,s, 0", "1x,s, 0", "J,s, 0"}) {
        SCOPED_TRACE(bad);
        auto v = parseCardCode(bad);
        ASSERT_FALSE(v.ok());
        EXPECT_NE(v.error().find(std::string("\"") + bad + "\""), std::string::npos) << v.error();
    }
}

TEST(CardName, ReadsInitialInAnyCaseAndFaceValue)
{
    struct Case {
        const char* name;
        CardSymbols suit;
        FaceCards face;
    } cases[] = {
        {"H10", CardSymbols::Heart, FaceCards::Ten},    {"h10", CardSymbols::Heart, FaceCards::Ten},
        {"S1", CardSymbols::Spade, FaceCards::Ace},     {"C13", CardSymbols::Club, FaceCards::King},
        {"D11", CardSymbols::Diamond, FaceCards::Jack}, {"d12", CardSymbols::Diamond, FaceCards::Queen},
        {"C2", CardSymbols::Club, FaceCards::Two},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = parseCardName(c.name);
        ASSERT_TRUE(v.ok()) << v.error();
        EXPECT_EQ(v->symbol, c.suit);
        EXPECT_EQ(v->face, c.face);
        EXPECT_EQ(v->deck, 0);
    }
    // The code built from a name spells the face as a number, so "d12" becomes "12,d, 0" and not
    // "q,d, 0".
    EXPECT_EQ(cardCodeFromName("H10"), "10,h, 0");
    EXPECT_EQ(cardCodeFromName("d12"), "12,d, 0");
}

TEST(CardName, RejectsEmptyUnknownInitialAndFace)
{
    for (const char* bad : {"", "X5", "H", "H99", "S0x", "5H"}) {
        SCOPED_TRACE(bad);
        auto v = parseCardName(bad);
        ASSERT_FALSE(v.ok());
        EXPECT_FALSE(v.error().empty());
    }
}

TEST(CardName, EveryCardOfTheDeckSurvivesBothTextForms)
{
    // Sets drop duplicates, so a final size of 52 proves that no two cards share a name or an
    // ordinal.
    std::set<std::string> namesSeen;
    std::set<int> ordinals;
    for (const auto& code : freshDeckCodes()) {
        auto v = parseCardCode(code);
        ASSERT_TRUE(v.ok()) << code;
        EXPECT_EQ(cardCode(*v), code);
        auto back = parseCardName(cardName(*v));
        ASSERT_TRUE(back.ok()) << cardName(*v);
        EXPECT_EQ(*back, *v) << code;
        namesSeen.insert(cardName(*v));
        ordinals.insert(v->ordinal());
    }
    EXPECT_EQ(namesSeen.size(), 52u);
    EXPECT_EQ(ordinals.size(), 52u);
    // With 52 distinct integers, a lowest of 0 and a highest of 51 leave no gap in between.
    EXPECT_EQ(*ordinals.begin(), 0);
    EXPECT_EQ(*ordinals.rbegin(), 51);
}

TEST(CardConstants, ProfileNamesInOrder)
{
    ASSERT_EQ(Constants::PROFILE_TO_NAME_MAP.size(), 21u);
    EXPECT_EQ(Constants::PROFILE_TO_NAME_MAP[0], "Adele");
    EXPECT_EQ(Constants::PROFILE_TO_NAME_MAP[9], "Zoey");
    EXPECT_EQ(Constants::PROFILE_TO_NAME_MAP[10], "Leo");
    EXPECT_EQ(Constants::PROFILE_TO_NAME_MAP[20], "Ian");
}
