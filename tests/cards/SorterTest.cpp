/*
 * Fixes the direction in which each card comparer sorts. A comparer takes two cards and returns a
 * negative number when the first belongs in front, and sortPredicate turns that into the yes or no
 * answer std::stable_sort needs. The same comparers are used on CardValue lists and on pointers to
 * Card components.
 */
#include "CardTestSupport.h"

#include "cards/Deck.h"
#include "cards/Sorters.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mindi;
using mindi::test::card;
using mindi::test::cards;
using mindi::test::names;

// Rank sorts from high to low with the ace on top, while value sorts from low to high with the ace
// at the bottom. King and ten do not tie in ValueSorter, although CardValue::value is 10 for both.
TEST(SorterTest, ComparersAnswerSignsByTheirKey)
{
    struct Case {
        const char* what;
        int got;
        int sign;
    } cases[] = {
        {"rank: king before five", RankSorter{}(card("S13"), card("H5")), -1},
        {"rank: five after king", RankSorter{}(card("H5"), card("S13")), 1},
        {"rank: equal ranks tie", RankSorter{}(card("H5"), card("C5")), 0},
        {"rank: ace above king", RankSorter{}(card("D1"), card("D13")), -1},
        {"value: ace before two", ValueSorter{}(card("D1"), card("C2")), -1},
        {"value: king after ten", ValueSorter{}(card("D13"), card("C10")), 1},
        {"symbol: heart before club", SymbolSort{}(card("H2"), card("C2")), -1},
        {"symbol: diamond after spade", SymbolSort{}(card("D9"), card("S9")), 1},
        {"symbol: same suit ties", SymbolSort{}(card("D9"), card("D3")), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reduces the result to -1, 0 or 1, so the size of the number is left open: -8 becomes 0 -
        // 1 = -1.
        EXPECT_EQ((c.got > 0) - (c.got < 0), c.sign);
    }
}

TEST(SorterTest, SortPredicateOrdersCardLists)
{
    auto hand = cards({"C5", "H13", "D10"});
    std::stable_sort(hand.begin(), hand.end(), sortPredicate(RankSorter{}));
    EXPECT_EQ(names(hand), (std::vector<std::string>{"H13", "D10", "C5"}));

    auto low = cards({"S2", "H1", "D5"});
    std::stable_sort(low.begin(), low.end(), sortPredicate(ValueSorter{}));
    EXPECT_EQ(names(low), (std::vector<std::string>{"H1", "S2", "D5"}));

    // This suit order is the reverse of the one sortBySuitOrder gives a player's hand, so the two
    // are not interchangeable.
    auto suits = cards({"C2", "S2", "H2", "D2"});
    std::stable_sort(suits.begin(), suits.end(), sortPredicate(SymbolSort{}));
    EXPECT_EQ(names(suits), (std::vector<std::string>{"H2", "S2", "D2", "C2"}));
}

TEST(SorterTest, WorksOnCardComponents)
{
    AppContext ctx{AppOptions::manual()};
    Deck& deck = ctx.world().addChild("table").add<Deck>();
    std::vector<Card*> hand;
    for (const char* code : {"5,c, 0", "k,h, 0", "10,d, 0"})
        hand.push_back(deck.setCardValues(deck.getEmptyCard(), code));
    // Only the pointers move; the predicate compares the cards they point to. Calling a comparer
    // directly, as below, needs the pointers dereferenced.
    std::stable_sort(hand.begin(), hand.end(), sortPredicate(RankSorter{}));
    std::vector<std::string> got;
    for (Card* c : hand)
        got.push_back(c->toString());
    EXPECT_EQ(got, (std::vector<std::string>{"H13", "D10", "C5"}));
    EXPECT_LT(RankSorter{}(*hand[0], *hand[1]), 0);
}
