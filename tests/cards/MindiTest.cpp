/*
 * Checks who wins a trick and which tens it holds, first on scripted tricks and then on random
 * games. A Mindi object keeps the trump suit, which has to be set before a trick is decided.
 * decideWinningCard returns the winning card and writes the tens and their number to its output
 * arguments, while winningIndex names the same winner by position. The trick must be in playing
 * order, since its first card sets the led suit. The random games work out the expected result
 * separately from the rule.
 */
#include "CardTestSupport.h"

#include "cards/Deck.h"
#include "cards/Mindi.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

using namespace mindi;
using mindi::test::cards;
using mindi::test::names;

namespace {

// The winner is an index into trick, counted from 0. Expected tens are listed in playing order,
// and names must be spelled as cardName writes them, because they are compared as text.
struct TrickCase {
    const char* what;
    CardSymbols trump;
    std::vector<std::string> trick; // playing order, led card first
    std::size_t winner;
    std::vector<std::string> mindis;
};

// In the first row H2 has rank 2 against 14 for S1, yet wins at index 2 because hearts are trump.
// In the fourth row D1 has the highest rank but is neither led suit nor trump, so C13 wins. The
// last row fails if the ace is compared as 1.
const TrickCase TRICK_CASES[] = {
    {"a low trump beats the led suit's ace", CardSymbols::Heart, {"S9", "S13", "H2", "S1"}, 2, {}},
    {"the highest trump wins", CardSymbols::Heart, {"D10", "H5", "H11", "D3"}, 2, {"D10"}},
    {"an off-suit ten counts but cannot win", CardSymbols::Club, {"S12", "S10", "H10", "S4"}, 0, {"S10", "H10"}},
    {"no trump: highest of the led suit", CardSymbols::None, {"C7", "D1", "C13", "C10"}, 2, {"C10"}},
    {"led card is a trump", CardSymbols::Heart, {"H8", "H13", "C2", "H10"}, 1, {"H10"}},
    {"four tens", CardSymbols::Diamond, {"S10", "H10", "D10", "C10"}, 2, {"S10", "H10", "D10", "C10"}},
    {"the ace outranks the king", CardSymbols::None, {"D13", "D1", "D12", "D2"}, 1, {}},
};

} // namespace

TEST(MindiTrick, WinnerAndMindisOfScriptedTricks)
{
    for (const auto& c : TRICK_CASES) {
        SCOPED_TRACE(c.what);
        Mindi rule;
        rule.setTrumpSuite(c.trump);
        auto trick = cards(c.trick);
        // No count can be -1, so a count left unwritten shows up even in rows without tens.
        int mindiCount = -1;
        std::vector<CardValue> mindiCards{trick[0]}; // stale contents must go
        CardValue won = rule.decideWinningCard(trick, mindiCount, mindiCards);
        EXPECT_EQ(cardName(won), c.trick[c.winner]);
        EXPECT_EQ(rule.winningIndex(trick), c.winner);
        EXPECT_EQ(mindiCount, static_cast<int>(c.mindis.size()));
        EXPECT_EQ(names(mindiCards), c.mindis);
    }
}

TEST(MindiTrick, NewRuleHoldsClubAsTrump)
{
    Mindi rule;
    // A new rule starts with a trump, not with none, so a game without trump has to set
    // CardSymbols::None. Here C2 beats the led D5 and the higher D13.
    EXPECT_EQ(rule.mTrumpSymbol, CardSymbols::Club);
    auto trick = cards({"D5", "C2", "D13", "D9"});
    EXPECT_EQ(rule.winningIndex(trick), 1u);
}

TEST(MindiTrick, CardComponentsKeepTheirPlayers)
{
    AppContext ctx{AppOptions::manual()};
    Deck& deck = ctx.world().addChild("table").add<Deck>();
    std::vector<Card*> trick;
    const char* played[] = {"10,d, 0", "5,h, 0", "j,h, 0", "3,d, 0"};
    for (int i = 0; i < 4; ++i) {
        Card* c = deck.setCardValues(deck.getEmptyCard(), played[i]);
        ASSERT_NE(c, nullptr);
        // Ids run from 11 to 14 in playing order. The jack of hearts, at index 2, beats the five
        // of hearts, so the winner must carry id 13.
        c->mPlayerId = 11 + i;
        trick.push_back(c);
    }
    Mindi rule;
    rule.setTrumpSuite(CardSymbols::Heart);
    int mindiCount = 0;
    std::vector<Card*> mindiCards;
    Card* won = rule.decideWinningCard(trick, mindiCount, mindiCards);
    ASSERT_NE(won, nullptr);
    EXPECT_EQ(won->mPlayerId, 13);
    EXPECT_EQ(mindiCount, 1);
    ASSERT_EQ(mindiCards.size(), 1u);
    // The list holds the very pointers passed in, not copies, so a caller can go from a ten to its
    // player.
    EXPECT_EQ(mindiCards[0], trick[0]);
}

namespace {

// The environment variable takes precedence over the fixed seed. It is read as a decimal number,
// and text that does not start with one gives 0.
unsigned baseSeed()
{
    if (const char* s = std::getenv("MINDI_CARDS_SEED"))
        return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return 20240517u;
}

// One random game of thirteen tricks: players follow suit when they can, else play anything.
void checkRandomGame(unsigned seed)
{
    // One generator serves the shuffle, the trump and the choice of cards, so adding or moving a
    // draw changes what a given seed replays.
    std::mt19937 rng(seed);
    auto deck = freshDeckCodes();
    ASSERT_TRUE(reorderDeck(deck, shuffleIndices(deck.size(), rng)).ok());
    std::vector<CardValue> hands[4];
    // Dealing starts at position 4, because the four picks ahead of it repeat cards of the deck.
    // The other 52 go round the hands, 13 to each: positions 4, 8 and 12 all go to hand 0.
    for (std::size_t pos = 4; pos < deck.size(); ++pos) {
        auto v = parseCardCode(deck[pos]);
        ASSERT_TRUE(v.ok());
        hands[(pos - 4) % 4].push_back(*v);
    }
    Mindi rule;
    CardSymbols trump = static_cast<CardSymbols>(uniformInt(rng, 0, 5)); // 4: no trump
    rule.setTrumpSuite(trump);

    std::set<int> played;
    int leader = 0, totalMindis = 0;
    for (int t = 0; t < 13; ++t) {
        std::vector<CardValue> trick;
        for (int k = 0; k < 4; ++k) {
            auto& hand = hands[(leader + k) % 4];
            // Holds positions in the hand, not cards. The leader finds no led suit in the empty
            // trick and so may play anything, as may a player who cannot follow.
            std::vector<std::size_t> choices;
            for (std::size_t i = 0; i < hand.size(); ++i)
                if (!trick.empty() && hand[i].symbol == trick[0].symbol)
                    choices.push_back(i);
            if (choices.empty())
                for (std::size_t i = 0; i < hand.size(); ++i)
                    choices.push_back(i);
            std::size_t pick = choices[uniformInt(rng, 0, static_cast<int>(choices.size()))];
            trick.push_back(hand[pick]);
            hand.erase(hand.begin() + static_cast<std::ptrdiff_t>(pick));
            played.insert(trick.back().ordinal());
        }
        int mindiCount = 0;
        std::vector<CardValue> mindiCards;
        CardValue won = rule.decideWinningCard(trick, mindiCount, mindiCards);
        std::size_t at = rule.winningIndex(trick);
        ASSERT_LT(at, 4u);
        ASSERT_EQ(trick[at], won);

        bool trickHasTrump = false;
        std::vector<CardValue> tens;
        for (const auto& c : trick) {
            trickHasTrump = trickHasTrump || (trump != CardSymbols::None && c.symbol == trump);
            if (c.rank == 10)
                tens.push_back(c);
        }
        // One trump in the trick is enough to require a trump winner. With the rank check below
        // this settles a single card, since a single deck has no two equal ranks in one suit.
        if (trickHasTrump) {
            EXPECT_EQ(won.symbol, trump) << "trick " << t;
        } else {
            EXPECT_EQ(won.symbol, trick[0].symbol) << "trick " << t;
        }
        for (const auto& c : trick) {
            if (c.symbol == won.symbol) {
                EXPECT_LE(c.rank, won.rank) << "trick " << t << ": " << cardName(c) << " beats " << cardName(won);
            }
        }
        EXPECT_EQ(mindiCount, static_cast<int>(tens.size()));
        EXPECT_EQ(mindiCards, tens);
        totalMindis += mindiCount;
        // The index counts from the leader, not from hand 0: if hand 3 leads and index 2 wins,
        // hand (3 + 2) % 4 = 1 leads next.
        leader = (leader + static_cast<int>(at)) % 4;
    }
    // Thirteen tricks of four distinct cards use up the deck, so its four tens must all have been
    // counted.
    EXPECT_EQ(played.size(), 52u);
    EXPECT_EQ(totalMindis, 4);
}

} // namespace

TEST(MindiRandomGames, EveryTrickWonByLedSuitOrTrumpAndTensCounted)
{
    const unsigned base = baseSeed();
    std::printf("random games from seed %u (set MINDI_CARDS_SEED to replay)\n", base);
    for (unsigned i = 0; i < 300; ++i) {
        SCOPED_TRACE("seed " + std::to_string(base + i));
        checkRandomGame(base + i);
        // A failed assertion in checkRandomGame returns only from that function, so the loop has
        // to stop itself. The trace shows the seed, and setting it as the base makes the failing
        // game the first one.
        if (HasFailure())
            break;
    }
}
