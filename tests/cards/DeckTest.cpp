/*
 * Follows a deck from its ordered list of codes through shuffling and dealing to turning single
 * cards over. The order and random number functions are tested alone, while Deck runs as a
 * component on a node of a manually clocked world. Its state is mDeck, the list of codes, and
 * mDeckTopPtr, the next position to deal: createDeck fills the list and resets the position,
 * updateDeck reorders the list, and getCard moves the position on. A shuffled deck of 52 has 56
 * entries, because four pick cards stand in front of the complete deck.
 */
#include "cards/Deck.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace mindi;

namespace {

// The context is declared first because table and deck are references into its world, and members
// are initialised in declaration order. Each test gets a fixture of its own, so no deck state
// carries over.
struct DeckFixture : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    Node& table = ctx.world().addChild("table");
    Deck& deck = table.add<Deck>();

    // The manual clock moves only when told to, so it is advanced by 16 ms before the frame runs.
    void frame()
    {
        ctx.manualClock()->advance(0.016);
        ctx.frame();
    }
    // Needs a filled mDeck, and lengthens it by the four picks, so call createDeck again before
    // another shuffle of 52. A failed assertion here leaves only this helper, and the calling test
    // goes on.
    void shuffle(unsigned seed)
    {
        std::mt19937 rng(seed);
        ASSERT_TRUE(deck.updateDeck(deck.shuffleIndices(deck.mDeck, rng)).ok());
    }
};

} // namespace

// Each suit takes 13 places, so index 12 is the ace of clubs, 13 the two of spades and 26 the two
// of hearts. A second deck begins at index 52 and carries copy number 1.
TEST(DeckOrder, FreshDeckRunsClubsSpadesHeartsDiamondsTwoToAce)
{
    auto codes = freshDeckCodes();
    ASSERT_EQ(codes.size(), 52u);
    EXPECT_EQ(codes[0], "2,c, 0");
    EXPECT_EQ(codes[12], "a,c, 0");
    EXPECT_EQ(codes[13], "2,s, 0");
    EXPECT_EQ(codes[26], "2,h, 0");
    EXPECT_EQ(codes[51], "a,d, 0");
    auto two = freshDeckCodes(2);
    ASSERT_EQ(two.size(), 104u);
    EXPECT_EQ(two[52], "2,c, 1");
}

TEST_F(DeckFixture, DeckOrderBuiltOnStartAndByCreateDeck)
{
    // Adding the component does not build the list; the first frame does.
    EXPECT_TRUE(deck.mDeck.empty());
    frame();
    EXPECT_EQ(deck.mDeck, freshDeckCodes());
    // A position other than 0 is set first, so that the reset by createDeck shows.
    deck.mDeckTopPtr = 9;
    deck.NUM_OF_DECK = 2;
    deck.createDeck();
    EXPECT_EQ(deck.mDeck, freshDeckCodes(2));
    EXPECT_EQ(deck.mDeckTopPtr, 0);
    deck.destroyDeck();
    EXPECT_TRUE(deck.mDeck.empty());
    EXPECT_EQ(deck.getCard(), nullptr);
}

TEST(DeckShuffle, FourDistinctPicksThenAPermutation)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto order = shuffleIndices(52, rng);
        // 4 picks and 52 indices make 56.
        ASSERT_EQ(order.size(), 56u);
        std::set<int> picks(order.begin(), order.begin() + 4);
        EXPECT_EQ(picks.size(), 4u);
        EXPECT_GE(*picks.begin(), 0);
        EXPECT_LT(*picks.rbegin(), 52);
        // Once sorted, the tail must read 0 to 51, which holds only if each index occurs exactly
        // once.
        std::vector<int> rest(order.begin() + 4, order.end());
        std::sort(rest.begin(), rest.end());
        for (int i = 0; i < 52; ++i)
            ASSERT_EQ(rest[i], i);
    }
}

TEST_F(DeckFixture, DeckShuffleAppliedGivesPickCardsTwice)
{
    deck.createDeck();
    shuffle(77);
    ASSERT_EQ(deck.mDeck.size(), 56u);
    EXPECT_EQ(deck.mDeckTopPtr, 0);
    std::map<std::string, int> counts;
    for (std::size_t i = 4; i < 56; ++i)
        ++counts[deck.mDeck[i]];
    // The size is checked before the lookups below, because operator[] on a map adds a zero entry
    // for a code it lacks.
    EXPECT_EQ(counts.size(), 52u);
    for (const auto& code : freshDeckCodes())
        EXPECT_EQ(counts[code], 1) << code;
    std::set<std::string> picks(deck.mDeck.begin(), deck.mDeck.begin() + 4);
    EXPECT_EQ(picks.size(), 4u);
    for (const auto& p : picks)
        EXPECT_EQ(std::count(deck.mDeck.begin() + 4, deck.mDeck.end(), p), 1) << p;
}

TEST_F(DeckFixture, DeckShuffleSameSeedSameOrder)
{
    deck.createDeck();
    shuffle(4242);
    auto first = deck.mDeck;
    // The list must be rebuilt before the same seed is used again: the indices apply to the
    // current order, so shuffling the already shuffled list would not repeat the first result.
    deck.createDeck();
    shuffle(4242);
    EXPECT_EQ(deck.mDeck, first);
    deck.createDeck();
    shuffle(4243);
    EXPECT_NE(deck.mDeck, first);
}

TEST_F(DeckFixture, DeckShuffleRejectsOrderOutsideTheDeck)
{
    deck.createDeck();
    auto before = deck.mDeck;
    // 52 is the first index past the end. Two good indices come before it, so the unchanged list
    // below shows that a refused order is not applied in part.
    auto result = deck.updateDeck({0, 1, 52});
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("52"), std::string::npos) << result.error();
    EXPECT_EQ(deck.mDeck, before);
    EXPECT_FALSE(deck.updateDeck({-1}).ok());
}

TEST(DeckShuffle, UniformIntStaysInRangeAndReachesEveryValue)
{
    std::mt19937 rng(5);
    std::mt19937_64 rng64(5);
    std::map<int, int> seen, seen64;
    // The upper bound is exclusive, so -3 to 4 covers seven values. The standard deviation of each
    // count is about 29, which puts the limit of 800 far below chance, and fixed seeds make the
    // result repeatable.
    for (int i = 0; i < 7000; ++i) {
        ++seen[uniformInt(rng, -3, 4)];
        ++seen64[uniformInt(rng64, -3, 4)];
    }
    for (auto* m : {&seen, &seen64}) {
        ASSERT_EQ(m->size(), 7u);
        EXPECT_EQ(m->begin()->first, -3);
        EXPECT_EQ(m->rbegin()->first, 3);
        for (auto [v, n] : *m)
            EXPECT_GT(n, 800) << v; // 1000 expected each
    }
}

TEST_F(DeckFixture, DeckCardsDealtInListOrderUntilExhausted)
{
    deck.createDeck();
    shuffle(9);
    const auto codes = deck.mDeck;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        Node* card = deck.getCard();
        ASSERT_NE(card, nullptr) << i;
        Card* c = card->get<Card>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(cardCode(c->cardValue()), codes[i]);
        EXPECT_EQ(card->name(), c->toString());
        EXPECT_EQ(card->parent(), &table);
        EXPECT_EQ(card->position(), (Vec2{0, 0}));
        EXPECT_EQ(card->scale(), (Vec2{1, 1}));
    }
    // All 56 entries can be dealt, the four picks included. After that getCard gives null and
    // leaves the position at the end.
    EXPECT_EQ(deck.mDeckTopPtr, 56);
    EXPECT_EQ(deck.getCard(), nullptr);
    EXPECT_EQ(deck.mDeckTopPtr, 56);
}

TEST_F(DeckFixture, DeckCardFromNameUsesOnePosition)
{
    deck.createDeck();
    Node* parent = &ctx.world().addChild("hand");
    Node* queen = deck.getCardFromName("D12", parent);
    ASSERT_NE(queen, nullptr);
    // A card asked for by name still uses up one position, although the list holds "2,c, 0" there
    // and not the queen.
    EXPECT_EQ(deck.mDeckTopPtr, 1);
    EXPECT_EQ(queen->parent(), parent);
    EXPECT_EQ(queen->name(), "D12");
    Card* q = queen->get<Card>();
    EXPECT_EQ(q->mSymbol, CardSymbols::Diamond);
    EXPECT_EQ(q->mFaceCard, FaceCards::Queen);
    EXPECT_EQ(q->mRank, 12);

    Node* ten = deck.getCardFromName("h10");
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->name(), "H10");
    EXPECT_EQ(deck.mDeckTopPtr, 2);

    // An unreadable name costs no position.
    EXPECT_EQ(deck.getCardFromName("X5"), nullptr);
    EXPECT_EQ(deck.getCardFromName(""), nullptr);
    EXPECT_EQ(deck.mDeckTopPtr, 2);

    // With the position at the end, even a readable name gives null, and the position does not run
    // past the list.
    deck.mDeckTopPtr = static_cast<int>(deck.mDeck.size());
    EXPECT_EQ(deck.getCardFromName("D12"), nullptr);
    EXPECT_EQ(deck.mDeckTopPtr, 52);
}

TEST_F(DeckFixture, DeckCardValuesReuseTheCardAndShowTheFace)
{
    Node& card = deck.getEmptyCard();
    EXPECT_EQ(card.get<Card>(), nullptr);
    ASSERT_NE(card.child("cardFace"), nullptr);
    // The card is turned face down first, so that the checks below prove setCardValues turns it up
    // again.
    deck.turnFaceDown(card);
    Card* first = deck.setCardValues(card, "a,s, 0");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(card.child("cardFace")->activeSelf());
    EXPECT_FALSE(card.child("cardBack")->activeSelf());
    EXPECT_EQ(card.name(), "S1");
    // A second call must rewrite the existing Card and not add another, so pointers held to it
    // stay valid; the search through the children confirms a single one.
    Card* second = deck.setCardValues(card, "10, h, 0");
    EXPECT_EQ(second, first);
    EXPECT_EQ(card.name(), "H10");
    std::vector<Card*> all;
    card.getAllInChildren(all);
    EXPECT_EQ(all.size(), 1u);
    // A bad code leaves the card as it was.
    EXPECT_EQ(deck.setCardValues(card, "z,h, 0"), nullptr);
    EXPECT_EQ(card.name(), "H10");
    EXPECT_EQ(first->mRank, 10);
}

TEST_F(DeckFixture, DeckTurnsFaceDownAndUp)
{
    deck.createDeck();
    Node* card = deck.getCard();
    ASSERT_NE(card, nullptr);
    deck.turnFaceDown(*card);
    EXPECT_FALSE(card->child("cardFace")->activeSelf());
    EXPECT_TRUE(card->child("cardBack")->activeSelf());
    deck.turnFaceUp(*card);
    EXPECT_TRUE(card->child("cardFace")->activeSelf());
    EXPECT_FALSE(card->child("cardBack")->activeSelf());
}
