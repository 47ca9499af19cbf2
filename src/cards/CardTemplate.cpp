/*
 * Builds the default card node and gives the paths of its rank and suit artwork. buildCardObject
 * lays out the named parts with the face pictures still blank; Deck then finds them by name, sets
 * images and colours and shows the parts a card needs, while Card toggles the tint, the badge and
 * the two sides. Those lookups pass over a missing part without an error, so the names used here
 * must stay those of CardParts.
 */
#include "cards/CardTemplate.h"

#include "engine/Drawables.h"
#include "engine/Node.h"

namespace mindi {

std::string CardArt::rankGlyph(FaceCards face)
{
    std::string glyph;
    switch (face) {
    case FaceCards::Ace: glyph = "A"; break;
    case FaceCards::Jack: glyph = "J"; break;
    case FaceCards::Queen: glyph = "Q"; break;
    case FaceCards::King: glyph = "K"; break;
    // The joker has no rank glyph and gets an empty path, not a file name.
    case FaceCards::None: return {};
    default: glyph = std::to_string(faceIndex(face)); break;
    }
    return "svg/cards/rank_" + glyph + ".svg";
}

std::string CardArt::suitPicture(CardSymbols suit)
{
    switch (suit) {
    case CardSymbols::Club: return SUIT_CLUB;
    case CardSymbols::Diamond: return SUIT_DIAMOND;
    case CardSymbols::Spade: return SUIT_SPADE;
    case CardSymbols::Heart: return SUIT_HEART;
    case CardSymbols::None: break;
    }
    return {};
}

namespace {

Node& part(Node& parent, const char* name, Vec2 pos, Vec2 size, bool active = true)
{
    Node& n = parent.addChild(name);
    n.setPosition(pos);
    n.setSize(size);
    n.setActive(active);
    return n;
}

// Returns the sprite, so a caller can set its image or reach the node again through node().
Sprite& picture(Node& parent, const char* name, Vec2 pos, Vec2 size, bool active = true)
{
    return part(parent, name, pos, size, active).add<Sprite>();
}

} // namespace

Node& buildCardObject(Node& parent)
{
    const float halfW = CARD_SIZE.x / 2, halfH = CARD_SIZE.y / 2;
    // The corner marks sit 60 - 17 = 43 and 84 - 22 = 62 from the centre. Negative y is the top,
    // so {-43, -62} is the top left.
    const Vec2 corner{halfW - 17, halfH - 22};

    Node& card = parent.addChild("Card");
    card.setSize(CARD_SIZE);

    Node& face = part(card, CardParts::FACE, {0, 0}, CARD_SIZE);
    auto& paper = face.add<Shape>(ShapeKind::RoundedRect, Color::white(), CARD_CORNER_RADIUS);
    paper.setBorder(Color::rgb(168, 168, 172), 1.5f);

    picture(face, CardParts::RANK_TOP_LEFT, {-corner.x, -corner.y}, {22, 28});
    // The second index, upside down in the opposite corner.
    Node& index = part(face, CardParts::LETTER_TOP_LEFT, {corner.x, corner.y}, {30, 24});
    index.setRotation(180);
    index.add<Label>("", 20.0f).setBold(true);
    picture(face, CardParts::LETTER_TOP_RIGHT, {corner.x, -corner.y}, {20, 20});
    picture(face, CardParts::LETTER_BOTTOM_LEFT, {-corner.x, corner.y}, {20, 20}).node().setRotation(180);
    picture(face, CardParts::CHAR_NORMAL, {0, 4}, {60, 60});
    // Court and joker art start hidden; Deck::applyArtwork shows them for the faces that need
    // them.
    picture(face, CardParts::FACE_CARD, {0, 4}, {84, 116}, false);
    picture(face, CardParts::JOKER_CARD, {0, 4}, {96, 132}, false);
    picture(face, CardParts::JOKER_ICON_TOP, {-corner.x, -corner.y}, {22, 22}, false);

    // Same size and corner radius as the paper, so the dimming covers the card exactly.
    Node& tint = part(face, CardParts::COLOR_TINT, {0, 0}, CARD_SIZE, false);
    tint.add<Shape>(ShapeKind::RoundedRect, Color{0.04f, 0.04f, 0.08f, 0.45f}, CARD_CORNER_RADIUS);

    Node& badge = part(face, CardParts::GROUP_COLOR, {0, 42}, {46, 46}, false);
    badge.add<Shape>(ShapeKind::Ellipse, Color::rgb(232, 142, 24)).setBorder(Color::white(), 2);
    // The count must be a child of the badge, because Card::setMindiCount looks for it there.
    Node& count = part(badge, CardParts::MINDI_COUNT, {0, 0}, {46, 46});
    auto& countText = count.add<Label>("0", 26.0f);
    countText.setBold(true);
    countText.setColor(Color::white());

    // The back is a sibling of the face, so each side can be hidden without the other. It starts
    // hidden, which leaves a new card face up.
    auto& back = picture(card, CardParts::BACK, {0, 0}, CARD_SIZE, false);
    back.setImage(CardArt::BACK);
    back.setAlphaHitThreshold(1);
    return card;
}

} // namespace mindi
