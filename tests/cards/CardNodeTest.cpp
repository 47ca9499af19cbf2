/*
 * Builds card nodes through a Deck inside an AppContext made with the manual options, then
 * inspects the node tree, pictures, colours and visibility that result. A card starts as an empty
 * template from getEmptyCard; setCardValues turns it into a particular card from a short text
 * code, and the Card component on the node then reacts to calls for dimming, badges and flips.
 * Flips take two steps in these tests: the node is turned first, then onRotate is called to act on
 * the new angle. The last test runs two contexts side by side to show that card events stay within
 * their own.
 */
#include "cards/Card.h"
#include "cards/CardTemplate.h"
#include "cards/Deck.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include <gtest/gtest.h>

using namespace mindi;

namespace {

// The order of the members matters: deck refers to a component that lives in the world of ctx, so
// ctx has to be built first.
struct CardNodeFixture : ::testing::Test {
    AppContext ctx{AppOptions::manual()};
    Deck& deck = ctx.world().addChild("table").add<Deck>();

    // The code holds rank, suit and deck copy, so "10,h, 0" is the ten of hearts from copy 0. A
    // code that the deck refuses is reported as a failure, but the node is still returned.
    Node& make(const char* code)
    {
        Node& n = deck.getEmptyCard();
        EXPECT_NE(deck.setCardValues(n, code), nullptr) << code;
        return n;
    }
    // Finds direct children of cardFace only and expects the card to have that node; a missing
    // part gives null.
    static Node* facePart(Node& card, const char* name) { return card.child("cardFace")->child(name); }
    static Sprite* faceSprite(Node& card, const char* name)
    {
        Node* n = facePart(card, name);
        return n ? n->get<Sprite>() : nullptr;
    }
};

} // namespace

TEST_F(CardNodeFixture, TemplateHasTheNamedParts)
{
    // Taken straight from the deck without values, so these checks see the template as it is
    // before any card is set.
    Node& card = deck.getEmptyCard();
    EXPECT_EQ(card.size(), CARD_SIZE);
    Node* face = card.child("cardFace");
    Node* back = card.child("cardBack");
    ASSERT_NE(face, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(face->activeSelf());
    EXPECT_FALSE(back->activeSelf());
    for (const char* name : {"rank_top_left", "letter_top_left", "letter_top_right", "letter_bottom_left",
                             "char_normal", "face_card", "joker_card", "jokerIconTop", "colorTint", "groupColor"})
        EXPECT_NE(face->child(name), nullptr) << name;
    // find follows a path with slashes down the tree, which reaches the label inside the badge.
    ASSERT_NE(face->find("groupColor/mindiCount"), nullptr);
    EXPECT_NE(face->find("groupColor/mindiCount")->get<Label>(), nullptr);

    auto* paper = face->get<Shape>();
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->color(), Color::white());
    EXPECT_GT(paper->borderWidth(), 0);
    auto* backImage = back->get<Sprite>();
    ASSERT_NE(backImage, nullptr);
    EXPECT_EQ(backImage->image(), "svg/cards/back.svg");
    EXPECT_EQ(backImage->alphaHitThreshold(), 1);
    // Overlay and badge stay hidden until asked for.
    EXPECT_FALSE(face->child("colorTint")->activeSelf());
    EXPECT_FALSE(face->child("groupColor")->activeSelf());
    auto* tint = face->child("colorTint")->get<Shape>();
    ASSERT_NE(tint, nullptr);
    // Strictly between 0 and 1: at 1 the overlay would hide the card, at 0 it would dim nothing.
    EXPECT_LT(tint->color().a, 1.0f);
    EXPECT_GT(tint->color().a, 0.0f);
}

TEST_F(CardNodeFixture, ArtworkFollowsSuitAndFace)
{
    // The cases cover the four suits, both inks and the three court cards. The portrait is empty
    // for number cards and aces, which show their suit in the middle instead.
    struct Case {
        const char* code;
        const char* rankGlyph;
        const char* suit;
        Color ink;
        bool court;
        const char* portrait;
    } cases[] = {
        {"a,s, 0", "svg/cards/rank_A.svg", "svg/cards/suit_spade.svg", CARD_BLACK, false, ""},
        {"10,h, 0", "svg/cards/rank_10.svg", "svg/cards/suit_heart.svg", CARD_RED, false, ""},
        {"2,d, 0", "svg/cards/rank_2.svg", "svg/cards/suit_diamond.svg", CARD_RED, false, ""},
        {"k,c, 0", "svg/cards/rank_K.svg", "svg/cards/suit_club.svg", CARD_BLACK, true, "svg/cards/court_K.svg"},
        {"q,h, 0", "svg/cards/rank_Q.svg", "svg/cards/suit_heart.svg", CARD_RED, true, "svg/cards/court_Q.svg"},
        {"j,d, 0", "svg/cards/rank_J.svg", "svg/cards/suit_diamond.svg", CARD_RED, true, "svg/cards/court_J.svg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Node& card = make(c.code);
        Sprite* rank = faceSprite(card, "rank_top_left");
        ASSERT_NE(rank, nullptr);
        EXPECT_EQ(rank->image(), c.rankGlyph);
        EXPECT_EQ(rank->color(), c.ink);
        EXPECT_EQ(facePart(card, "letter_top_left")->get<Label>()->color(), c.ink);
        EXPECT_EQ(faceSprite(card, "letter_top_right")->image(), c.suit);
        EXPECT_EQ(faceSprite(card, "letter_bottom_left")->image(), c.suit);
        // Suit pictures are white shapes; without the ink they vanish on the white card.
        for (const char* pip : {"letter_top_right", "letter_bottom_left", "char_normal"})
            EXPECT_EQ(faceSprite(card, pip)->color(), c.ink) << pip;
        // The two middle pictures exclude each other: a king shows face_card and hides
        // char_normal, a ten the reverse.
        EXPECT_EQ(facePart(card, "face_card")->activeSelf(), c.court);
        EXPECT_EQ(facePart(card, "char_normal")->activeSelf(), !c.court);
        if (c.court) {
            EXPECT_EQ(faceSprite(card, "face_card")->image(), c.portrait);
        } else {
            EXPECT_EQ(faceSprite(card, "char_normal")->image(), c.suit);
        }
        EXPECT_FALSE(facePart(card, "joker_card")->activeSelf());
    }
    // The cases above compare with the constant itself, so this line is what pins the actual
    // shade.
    EXPECT_EQ(CARD_RED, Color::rgb(201, 0, 15));
}

TEST_F(CardNodeFixture, DimmingAndBadgeToggle)
{
    Node& card = make("10,c, 0");
    Card& c = *card.get<Card>();
    Node* tint = facePart(card, "colorTint");
    c.forceSelect(true);
    EXPECT_TRUE(tint->activeSelf());
    c.forceSelect(false);
    EXPECT_FALSE(tint->activeSelf());

    c.setMindiCount(3);
    EXPECT_TRUE(facePart(card, "groupColor")->activeSelf());
    EXPECT_EQ(card.find("cardFace/groupColor/mindiCount")->get<Label>()->text(), "3");
}

TEST_F(CardNodeFixture, FlipShowsTheFaceOncePastEightyFiveDegrees)
{
    Node& card = make("q,s, 0");
    Card& c = *card.get<Card>();
    Node* face = card.child("cardFace");
    // Starts the flip from the back. The angles 84 and 86 lie on either side of the limit, so the
    // first call must change nothing and the second must swap both sides.
    deck.turnFaceDown(card);

    card.setRotationY(84);
    c.onRotate();
    EXPECT_FALSE(face->activeSelf());
    EXPECT_FALSE(c.mIsFaceUpdated);

    card.setRotationY(86);
    c.onRotate();
    EXPECT_TRUE(face->activeSelf());
    EXPECT_FALSE(card.child("cardBack")->activeSelf());
    EXPECT_TRUE(c.mIsFaceUpdated);

    // Once shown in this flip, the face is not shown again.
    face->setActive(false);
    // The angle is still 86, but mIsFaceUpdated is already true, so the call leaves the hidden
    // face alone.
    c.onRotate();
    EXPECT_FALSE(face->activeSelf());

    // A card whose face may not be shown stays face down.
    Node& hidden = make("3,h, 0");
    Card& h = *hidden.get<Card>();
    h.mIsFaceVisible = false;
    deck.turnFaceDown(hidden);
    // 90 degrees is well past the limit, so the angle cannot be what keeps this face hidden;
    // mIsFaceVisible is.
    hidden.setRotationY(90);
    h.onRotate();
    EXPECT_FALSE(hidden.child("cardFace")->activeSelf());
}

TEST_F(CardNodeFixture, NameAndCompare)
{
    Card& ten = *make("10,h, 0").get<Card>();
    // This code has a space before the suit as well, and it must still be read as hearts. The
    // names put the suit first and write the ace as 1, so "a,h, 0" becomes H1.
    Card& otherTen = *make("10, h, 1").get<Card>();
    Card& ace = *make("a,h, 0").get<Card>();
    EXPECT_EQ(ten.toString(), "H10");
    EXPECT_EQ(ace.toString(), "H1");
    EXPECT_TRUE(ten.compare(&otherTen)); // the deck copy does not count
    EXPECT_FALSE(ten.compare(&ace));
    EXPECT_FALSE(ten.compare(nullptr));
}

TEST(CardEventsPerDevice, HooksRaiseOnTheirOwnDevice)
{
    AppContext a{AppOptions::manual()};
    AppContext b{AppOptions::manual()};
    Deck& deckA = a.world().addChild("table").add<Deck>();
    Deck& deckB = b.world().addChild("table").add<Deck>();
    Node& cardA = deckA.getEmptyCard();
    Node& cardB = deckB.getEmptyCard();
    ASSERT_NE(deckA.setCardValues(cardA, "5,s, 0"), nullptr);
    ASSERT_NE(deckB.setCardValues(cardB, "6,s, 0"), nullptr);

    std::vector<std::string> seen;
    // Only the events of context a get listeners. The card in b fires first and must leave the
    // list empty; then the three hooks of the card in a each add one line.
    auto& events = CardEvents::of(a);
    events.onCardDealAnimComplete.add([&](Node* n) { seen.push_back("deal " + n->name()); });
    events.onOpponentCardComplete.add([&](Node* n) { seen.push_back("opponent " + n->name()); });
    events.onRotationComplete.add([&](Node* n) { seen.push_back("rotation " + n->name()); });

    cardB.get<Card>()->onDealAnimComplete();
    EXPECT_TRUE(seen.empty());
    cardA.get<Card>()->onDealAnimComplete();
    cardA.get<Card>()->onOpponentAnimComplete();
    cardA.get<Card>()->onFlipComplete();
    // The handlers receive the node, and its name is S5 because setCardValues names the node after
    // its card. The list also fixes the order: each hook raises its event during the call.
    EXPECT_EQ(seen, (std::vector<std::string>{"deal S5", "opponent S5", "rotation S5"}));
}
