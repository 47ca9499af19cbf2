// The computer player's card choice on card values: leading, following, cutting and playing
// off with the trump known.
#include "table/ComputerPlayer.h"

#include "cards/CardValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mindi;

namespace {

// A name that does not parse records a failure and still adds a default card, so positions in the
// result match positions in the list. The tests depend on that because the chooser returns an
// index into the hand.
std::vector<CardValue> values(const std::vector<std::string>& names)
{
    std::vector<CardValue> out;
    for (const auto& n : names) {
        auto c = parseCardName(n);
        EXPECT_TRUE(c.ok()) << n;
        out.push_back(c.ok() ? *c : CardValue{});
    }
    return out;
}

// Any other letter, such as the 'N' used in the cases, gives None, meaning the trump is not known.
CardSymbols suit(char s)
{
    switch (s) {
    case 'C': return CardSymbols::Club;
    case 'D': return CardSymbols::Diamond;
    case 'S': return CardSymbols::Spade;
    case 'H': return CardSymbols::Heart;
    default: return CardSymbols::None;
    }
}

// The chosen card's name, or "none".
std::string chosen(const std::vector<CardValue>& hand, int index)
{
    // NO_CARD is tested before indexing; at() then throws on any other index outside the hand.
    return index == computer::NO_CARD ? "none" : cardName(hand.at(index));
}

// The trick is in playing order and its first card sets the suit to follow: D5, C10 asks for
// diamonds. An empty trick means the player leads.
struct Case {
    const char* what;
    std::vector<std::string> hand;
    std::vector<std::string> trick;
    char trump; // 'N' unknown
    std::string expected;
};

} // namespace

TEST(ComputerPlayerChoice, PicksTheCardTheRulesGive)
{
    // An ace (1) ranks above a king (13), and a ten of any suit is a mindi: C10 counts even when
    // diamonds were led. In the third case, with hearts as trump, the others are S10, S4 and D2;
    // the highest is a ten, so D2 is led. Three cards on the table make the player last.
    const Case cases[] = {
        // Leading.
        {"lead a court card with the trump unknown", {"C3", "D10", "S12"}, {}, 'N', "S12"},
        {"never lead a ten as the high card", {"C3", "D10", "S9"}, {}, 'N', "C3"},
        {"a ten atop the non-trumps makes the lowest non-trump the high card",
         {"H1", "S10", "S4", "D2"}, {}, 'H', "D2"},
        {"only trumps left: the lowest trump, led as it is low", {"H13", "H3"}, {}, 'H', "H3"},
        {"only trumps left, the lowest one above ten", {"H13", "H12"}, {}, 'H', "H12"},
        {"the high non-trump leads when above ten", {"H2", "C12", "D4"}, {}, 'H', "C12"},
        {"an ace is the highest card", {"D13", "S1", "C5"}, {}, 'N', "S1"},
        // Following.
        {"take a mindi on the table with a high card", {"D1", "D7"}, {"D5", "C10"}, 'N', "D1"},
        {"no mindi on the table: the lowest of the suit", {"D1", "D7"}, {"D5", "C9"}, 'N', "D7"},
        {"mindi on the table, nothing above ten: the lowest", {"D9", "D3"}, {"D10"}, 'N', "D3"},
        {"last to play on three low cards: drop the ten", {"S10", "S13"}, {"S9", "S4", "H2"}, 'H', "S10"},
        {"last to play with a court card among the three keeps the ten", {"S10", "S2"}, {"S9", "S12", "H2"}, 'N', "S2"},
        {"cannot follow", {"H5", "D7"}, {"S9"}, 'N', "none"},
    };
    for (const Case& c : cases) {
        auto hand = values(c.hand);
        auto trick = values(c.trick);
        int index = computer::pickBestProbableCard(hand, trick, suit(c.trump));
        EXPECT_EQ(chosen(hand, index), c.expected) << c.what;
    }
}

TEST(ComputerPlayerChoice, SecondToPlayWithTheTenAndNoMindiOnTablePlaysLowest)
{
    // Second to play, no ten on the table: the lowest card of the suit, the ten is kept.
    auto hand = values({"S10", "S3", "S13"});
    // One card on the table makes this the second seat. With three low cards there, the table
    // above expects the ten to be played instead.
    auto trick = values({"S9"});
    EXPECT_EQ(chosen(hand, computer::pickBestProbableCard(hand, trick, CardSymbols::None)), "S3");
}

TEST(ComputerPlayerChoice, CutsWithTheLowestOfTheSuitThatFirstOccursLast)
{
    struct CutCase {
        std::vector<std::string> hand;
        std::string expected;
    };
    // In H8, D5, D2 hearts first appear at position 0 and diamonds at 1, so diamonds are the last
    // suit to appear and D2 is their lowest card.
    const CutCase cases[] = {
        {{"D5", "D11", "H8", "H2"}, "H2"},   // hearts occur last in a kept hand
        {{"C4", "S9", "S3"}, "S3"},
        {{"H8", "D5", "D2"}, "D2"},          // grouped by first occurrence, not by suit value
        {{"C7"}, "C7"},
    };
    for (const auto& c : cases) {
        auto hand = values(c.hand);
        EXPECT_EQ(chosen(hand, computer::pickTrumpCard(hand, CardSymbols::None)), c.expected);
    }
    auto hand = values({"D5", "H8"});
    // A known trump and an empty hand both give NO_CARD, so a caller must test for it before
    // indexing the hand.
    EXPECT_EQ(computer::pickTrumpCard(hand, CardSymbols::Heart), computer::NO_CARD) << "trump already known";
    EXPECT_EQ(computer::pickTrumpCard({}, CardSymbols::None), computer::NO_CARD);
}

TEST(ComputerPlayerChoice, OffSuitWithTheTrumpKnownPlaysTheLowestTrumpElseTheLowestCard)
{
    auto withTrump = values({"C12", "D9", "D3", "S2"});
    // D3 is chosen although S2 ranks lower: holding a trump takes precedence over the lowest card
    // overall.
    EXPECT_EQ(chosen(withTrump, computer::pickHukumCard(withTrump, CardSymbols::Diamond)), "D3");
    auto noTrump = values({"C12", "S4", "H3"});
    // Without a diamond, rank alone decides across suits, and H3 is below S4 and C12.
    EXPECT_EQ(chosen(noTrump, computer::pickHukumCard(noTrump, CardSymbols::Diamond)), "H3");
}

TEST(ComputerPlayerChoice, EqualRanksOfDifferentSuitsTakeTheFirstInTheHand)
{
    // Each tie has its first card earlier in the hand. A search that let a later equal card
    // replace the earlier one would return D2 and H13.
    auto hand = values({"C2", "D2", "S13", "H13"});
    EXPECT_EQ(chosen(hand, computer::getLowestCard(hand)), "C2");
    EXPECT_EQ(chosen(hand, computer::getHighestCard(hand, CardSymbols::None)), "S13");
}
