/*
 * Builds four small scenes out of tutorial cards, arrows and tags, as children of the stage it is
 * given. Positions count from the stage's centre, with y growing downwards. pictureRow does the
 * placing of face-up cards and tag adds the trump sign. The functions keep no state and remove
 * nothing, so each is meant for a fresh stage.
 */
#include "ui/RulesPictures.h"

#include "cards/CardValue.h"
#include "framework/Theme.h"
#include "framework/Widgets.h"
#include "ui/TutorialCard.h"

#include <cmath>
#include <string>
#include <vector>

namespace mindi::rulesPictures {

namespace {

using namespace theme;

// Both flags default to false, so a plain face-up card can be listed by its value alone.
struct PictureCard {
    CardValue card;
    bool faceDown = false;
    bool dimmed = false;
};

// Cards in a row centred on the stage, fanned when `fan` is set.
void pictureRow(Node& stage, const std::vector<PictureCard>& cards, float spacing, float fan, float x0 = 0,
                const std::string& prefix = "Card")
{
    // Four cards give a middle of 1.5, so k runs from -1.5 to 1.5. A single card has k = 0 and
    // lands upright, exactly at x0.
    const float middle = (static_cast<float>(cards.size()) - 1) / 2;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const float k = static_cast<float>(i) - middle;
        TutorialCard& tc = makeTutorialCard(stage, prefix + std::to_string(i), cards[i].card, cards[i].faceDown,
                                            cards[i].dimmed);
        Node& n = tc.node();
        n.setScale({0.78f, 0.78f});
        // Cards further from the middle sit lower, which bends the row into an arc. With spacing
        // 84 and fan 9, the last of four cards is at x = 126, y = 14.1, turned by 13.5.
        n.setPosition({x0 + k * spacing, 6 + std::abs(k) * fan * 0.6f});
        n.setRotation(k * fan);
    }
}

CardValue card(CardSymbols s, FaceCards f) { return CardValue::of(s, f); }

// A small gold tag with a text, e.g. the trump suit's sign.
void tag(Node& stage, const std::string& name, const std::string& text, Vec2 pos, Color ink)
{
    Node& pill = widgets::box(stage, name, pos, {56, 40});
    widgets::fill(pill, GOLD_LIGHT, GOLD_DARK, 20, CREAM, 2);
    widgets::label(pill, "Text", text, {0, 0}, {50, 36}, 26, ink, true);
}

} // namespace

void mindis(Node& stage)
{
    pictureRow(stage,
               {{card(CardSymbols::Club, FaceCards::Ten)},
                {card(CardSymbols::Diamond, FaceCards::Ten)},
                {card(CardSymbols::Spade, FaceCards::Ten)},
                {card(CardSymbols::Heart, FaceCards::Ten)}},
               84, 9);
}

void cut(Node& stage)
{
    // Each row numbers its cards from 0, so the two prefixes keep the node names on the stage
    // apart.
    pictureRow(stage, {{card(CardSymbols::Heart, FaceCards::King), false, true}}, 0, 0, -110, "Led");
    pictureRow(stage, {{card(CardSymbols::Spade, FaceCards::Three)}}, 0, 0, 110, "Cut");
    widgets::label(stage, "Arrow", "\u279C", {0, 6}, {80, 60}, 46, FELT_DARK, true);
    tag(stage, "Trump", "\u2660", {186, -52}, INK);
}

void hidden(Node& stage)
{
    // The face-down card is placed by hand because pictureRow would give it scale 0.78 and no
    // tilt. The same card value is used again on the right, face up.
    TutorialCard& face = makeTutorialCard(stage, "Hidden", card(CardSymbols::Diamond, FaceCards::Eight), true);
    face.node().setScale({0.6f, 0.6f});
    face.node().setRotation(-20);
    face.node().setPosition({-110, 10});
    widgets::label(stage, "Arrow", "\u279C", {0, 6}, {80, 60}, 46, FELT_DARK, true);
    pictureRow(stage, {{card(CardSymbols::Diamond, FaceCards::Eight)}}, 0, 0, 110, "Shown");
    tag(stage, "Trump", "\u2666", {186, -52}, CARD_RED);
}

void followSuit(Node& stage)
{
    // The two clubs stay bright and the three cards of other suits are dimmed. Five cards at
    // spacing 62 span x from -124 to 124.
    pictureRow(stage,
               {{card(CardSymbols::Club, FaceCards::Queen)},
                {card(CardSymbols::Club, FaceCards::Four)},
                {card(CardSymbols::Diamond, FaceCards::Two), false, true},
                {card(CardSymbols::Spade, FaceCards::King), false, true},
                {card(CardSymbols::Heart, FaceCards::Nine), false, true}},
               62, 5);
}

} // namespace mindi::rulesPictures
