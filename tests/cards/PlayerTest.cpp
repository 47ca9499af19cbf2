/*
 * Covers a player's hand: its two sort orders, finding card nodes, the profile picture and the
 * places of cards on screen. The sorts are tried on plain lists of values and then on a Player,
 * where they reorder the nodes in mCards. Card nodes come from a Deck used purely as a factory, so
 * its list is not filled and no frame is run. Lookups compare suit, face and deck copy, not the
 * identity of the node.
 */
#include "CardTestSupport.h"

#include "cards/Deck.h"
#include "cards/Player.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include <gtest/gtest.h>

#include <random>

using namespace mindi;
using mindi::test::cards;
using mindi::test::names;

namespace {

struct PlayerFixture : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    Deck& deck = ctx.world().addChild("table").add<Deck>();

    // Takes a card code, not a name. The check is an EXPECT because the ASSERT macros cannot be
    // used in a function that returns a value.
    Node* make(const std::string& code)
    {
        Node& n = deck.getEmptyCard();
        EXPECT_NE(deck.setCardValues(n, code), nullptr) << code;
        return &n;
    }
    // Node names stand for the cards here, since setCardValues names each node after its card.
    static std::vector<std::string> handNames(const Player& p)
    {
        std::vector<std::string> out;
        for (Node* n : p.mCards)
            out.push_back(n->name());
        return out;
    }
};

const std::vector<std::string> UNSORTED{"H9", "C2", "S1", "C10", "D13"};

} // namespace

// Suit order is clubs, diamonds, spades, hearts, with rank rising and the ace last. First
// occurrence groups by the suit met first: S5, D1, S2, D2 puts spades ahead of diamonds and gives
// S2, S5, D2, D1.
TEST(PlayerHandSort, SuitOrderAndFirstOccurrence)
{
    struct Case {
        std::vector<std::string> hand;
        std::vector<std::string> bySuit;
        std::vector<std::string> byFirst;
    } cases[] = {
        {UNSORTED, {"C2", "C10", "D13", "S1", "H9"}, {"H9", "C2", "C10", "S1", "D13"}},
        {{"S5", "D1", "S2", "D2"}, {"D2", "D1", "S2", "S5"}, {"S2", "S5", "D2", "D1"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        auto a = cards(c.hand);
        sortBySuitOrder(a);
        EXPECT_EQ(names(a), c.bySuit);
        auto b = cards(c.hand);
        sortByFirstOccurrence(b);
        EXPECT_EQ(names(b), c.byFirst);
    }
}

TEST(PlayerHandSort, EqualKeysKeepTheirOrder)
{
    // The two fives of hearts differ only in deck copy, which neither sort may use as a key. Copy
    // 1 comes first, so ordering by copy would swap them.
    auto hand = std::vector<CardValue>{CardValue::of(CardSymbols::Heart, FaceCards::Five, 1),
                                       CardValue::of(CardSymbols::Club, FaceCards::Two),
                                       CardValue::of(CardSymbols::Heart, FaceCards::Five, 0)};
    sortBySuitOrder(hand);
    EXPECT_EQ(hand[1].deck, 1);
    EXPECT_EQ(hand[2].deck, 0);
    sortByFirstOccurrence(hand);
    EXPECT_EQ(hand[0].symbol, CardSymbols::Club);
    EXPECT_EQ(hand[1].deck, 1);
}

TEST(PlayerHandSort, FirstOccurrenceKeepsASuitOrderedHand)
{
    std::mt19937 rng(31);
    auto deck = freshDeckCodes();
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(reorderDeck(deck, shuffleIndices(52, rng)).ok());
        // Dropping the four picks brings the list back to 52 distinct codes, which the next
        // round's shuffleIndices(52, rng) relies on.
        deck.erase(deck.begin(), deck.begin() + 4);
        std::vector<CardValue> hand;
        for (int i = 0; i < 13; ++i)
            hand.push_back(*parseCardCode(deck[i]));
        sortBySuitOrder(hand);
        auto again = hand;
        // The suits already stand in blocks with rising rank, so grouping them by first occurrence
        // must change nothing.
        sortByFirstOccurrence(again);
        EXPECT_EQ(again, hand) << "round " << round;
    }
}

TEST_F(PlayerFixture, PlayerHandSortsRewriteTheNodeList)
{
    Player p;
    for (const auto& n : UNSORTED)
        p.addCard(make(cardCodeFromName(n)));
    sortByFirstOccurrence(p);
    EXPECT_EQ(handNames(p), (std::vector<std::string>{"H9", "C2", "C10", "S1", "D13"}));
    sortBySuitOrder(p);
    EXPECT_EQ(handNames(p), (std::vector<std::string>{"C2", "C10", "D13", "S1", "H9"}));
}

TEST_F(PlayerFixture, PlayerFindsCardsBySuitFaceAndDeckCopy)
{
    Player p(false);
    EXPECT_FALSE(p.mIsAI);
    EXPECT_TRUE(Player().mIsAI);
    Node* tenCopy1 = make("10,h, 1");
    Node* ten = make("10,h, 0");
    Node* ace = make("a,s, 0");
    // Copy 1 goes in ahead of copy 0, so a search that ignored the copy would return the wrong ten
    // below.
    p.addCard(tenCopy1);
    p.addCard(ten);
    p.addCard(ace);

    EXPECT_EQ(p.getCardObject(CardValue::of(CardSymbols::Heart, FaceCards::Ten)), ten);
    EXPECT_EQ(p.getCardObject(*tenCopy1->get<Card>()), tenCopy1);
    EXPECT_EQ(p.getCardObject(CardValue::of(CardSymbols::Spade, FaceCards::King)), nullptr);
    Node* stranger = make("a,s, 0");
    EXPECT_EQ(p.getCardObject(*stranger->get<Card>()), ace); // same card, other node

    auto comps = Player::getCardComponents(p.mCards);
    ASSERT_EQ(comps.size(), 3u);
    EXPECT_EQ(comps[2], ace->get<Card>());
    EXPECT_EQ(Player::getCardComponent(ten), ten->get<Card>());
    // The nodes come back in the order asked for, not in the order of the hand.
    EXPECT_EQ(p.getCardObjects({comps[2], comps[0]}), (std::vector<Node*>{ace, tenCopy1}));
    EXPECT_EQ(names(p.handValues()), (std::vector<std::string>{"H10", "H10", "S1"}));

    // A pick card is added so that the check after reset covers a list that was not already empty.
    p.mPickCards.push_back(make("2,c, 0"));
    p.reset();
    EXPECT_TRUE(p.mCards.empty());
    EXPECT_TRUE(p.mPickCards.empty());
}

TEST_F(PlayerFixture, PlayerLoadPicNeedsAPictureNode)
{
    Player p;
    p.loadPic("avatars/3.svg"); // no picture node: nothing happens

    Node& bare = ctx.world().addChild("bare");
    // The node starts inactive so that any activation by loadPic can be seen. Without a Sprite it
    // has to stay inactive.
    bare.setActive(false);
    p.mProfile = &bare;
    p.loadPic("avatars/3.svg");
    EXPECT_FALSE(bare.activeSelf());

    Node& pic = ctx.world().addChild("pic");
    pic.setActive(false);
    auto& sprite = pic.add<Sprite>();
    p.mProfile = &pic;
    // An empty path must not show the picture, even though the node has a Sprite.
    p.loadPic("");
    EXPECT_FALSE(pic.activeSelf());
    p.loadPic("avatars/3.svg");
    EXPECT_TRUE(pic.activeSelf());
    EXPECT_EQ(sprite.image(), "avatars/3.svg");
}

// Thirteen cards span 60 to 840, twelve steps of 65. With twelve cards the first slot moves 30 to
// the right, to 90, and the last is 90 + 11 * 65 = 805. The positions are whole numbers, which
// float holds exactly, so they are compared without a tolerance.
TEST(PlayerLayout, LocalHandSlots)
{
    struct Case {
        int n;
        float first, last;
    } cases[] = {{13, 60, 840}, {12, 90, 805}, {1, 420, 420}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(localHandSlotX(c.n, 0), c.first);
        EXPECT_EQ(localHandSlotX(c.n, c.n - 1), c.last);
        for (int i = 1; i < c.n; ++i)
            EXPECT_EQ(localHandSlotX(c.n, i) - localHandSlotX(c.n, i - 1), CARD_DISTANCE);
    }
    // A card dealt lands where a full hand of thirteen will keep it.
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(dealSlotX(k), localHandSlotX(13, k)) << k;
    EXPECT_EQ(LOCAL_HAND_Y_OFFSET, 70);
}
