/*
 * Turns a card value and a few flags into what a card object shows. setCard only fills in fields,
 * and Refresh copies them to the parts that awake looked up, so a changed field shows after the
 * next Refresh. The flags have an order of rank: a printed joker wins over a face-down card, which
 * wins over an ordinary face. makeTutorialCard runs these steps in the order they need.
 */
#include "ui/TutorialCard.h"

#include "cards/CardTemplate.h"

namespace mindi {

namespace {

// Passes null through, so lookups can be nested and a card object without a face gives null parts.
Node* partOf(Node* parent, const char* name) { return parent ? parent->child(name) : nullptr; }

template <typename T>
T* componentOf(Node* n)
{
    return n ? n->get<T>() : nullptr;
}

// The ace is not among them: it keeps the large suit picture instead of a portrait.
bool isCourt(FaceCards f) { return f == FaceCards::Jack || f == FaceCards::Queen || f == FaceCards::King; }

std::string rankText(FaceCards f)
{
    switch (f) {
    case FaceCards::Ace: return "A";
    case FaceCards::Jack: return "J";
    case FaceCards::Queen: return "Q";
    case FaceCards::King: return "K";
    case FaceCards::None: return {};
    default: return std::to_string(faceIndex(f));
    }
}

std::string courtPortrait(FaceCards f)
{
    switch (f) {
    case FaceCards::Jack: return CardArt::COURT_J;
    case FaceCards::Queen: return CardArt::COURT_Q;
    case FaceCards::King: return CardArt::COURT_K;
    default: return {};
    }
}

} // namespace

void TutorialCard::awake()
{
    Node& n = node();
    cardFace = n.child(CardParts::FACE);
    cardBack = n.child(CardParts::BACK);
    printedJoker = partOf(cardFace, CardParts::JOKER_CARD);
    jokerIconTop = partOf(cardFace, CardParts::JOKER_ICON_TOP);
    cardRank = componentOf<Label>(partOf(cardFace, CardParts::LETTER_TOP_LEFT));
    mCharNormal = componentOf<Sprite>(partOf(cardFace, CardParts::CHAR_NORMAL));
    mCharSmall = componentOf<Sprite>(partOf(cardFace, CardParts::LETTER_BOTTOM_LEFT));
    selectTint = partOf(cardFace, CardParts::COLOR_TINT);
    jokerIcon = partOf(cardFace, "jokerIcon");
    groupColor = partOf(cardFace, CardParts::GROUP_COLOR);
    show(groupColor, false);
    show(selectTint, false);
}

// Accepts null, so Refresh can pass on parts that the card object lacks.
void TutorialCard::show(Node* n, bool on)
{
    if (n)
        n->setActive(on);
}

// Nothing on screen changes here. For the king of hearts, rank becomes "K", isRed true, and both
// suit pictures the heart; a symbol other than heart or diamond counts as black.
void TutorialCard::setCard(const CardValue& card)
{
    mCard = card;
    mHasCard = true;
    rank = rankText(card.face);
    isRed = card.symbol == CardSymbols::Heart || card.symbol == CardSymbols::Diamond;
    normalSprite = CardArt::suitPicture(card.symbol);
    smallSprite = normalSprite;
}

void TutorialCard::Refresh()
{
    show(groupColor, false);
    show(selectTint, false);
    Node* cornerSuit = partOf(cardFace, CardParts::LETTER_TOP_RIGHT);
    Node* cornerGlyph = partOf(cardFace, CardParts::RANK_TOP_LEFT);
    Node* portrait = partOf(cardFace, CardParts::FACE_CARD);

    if (isPrintedJoker) {
        show(cardBack, false);
        show(cardFace, true);
        // An earlier Refresh may have shown an ordinary face, so the parts that face uses are
        // hidden one by one.
        for (Node* n : {cornerGlyph, cardRank ? &cardRank->node() : nullptr, cornerSuit,
                        mCharSmall ? &mCharSmall->node() : nullptr, mCharNormal ? &mCharNormal->node() : nullptr,
                        portrait, jokerIcon})
            show(n, false);
        show(jokerIconTop, true);
        show(printedJoker, true);
        // Only an empty picture is filled in; one the part already carries stays.
        if (auto* s = componentOf<Sprite>(printedJoker); s && s->image().empty())
            s->setImage(CardArt::JOKER);
        if (auto* s = componentOf<Sprite>(jokerIconTop); s && s->image().empty())
            s->setImage(CardArt::JOKER);
        return;
    }
    // The face goes as a whole, so its parts need no update until the card is turned up and
    // refreshed again.
    if (isFaceDown) {
        show(cardFace, false);
        show(cardBack, true);
        return;
    }

    show(cardBack, false);
    show(cardFace, true);
    show(printedJoker, false);
    show(jokerIconTop, false);
    const Color ink = isRed ? red : black;
    if (cardRank) {
        cardRank->setText(rank);
        cardRank->setColor(ink);
        show(&cardRank->node(), true);
    }
    // The corner glyph mirrors the rank text in the opposite corner.
    if (auto* glyph = componentOf<Sprite>(cornerGlyph)) {
        // Without a card there is no face to look up, so the glyph is emptied and hidden. The rank
        // text above comes from its own field and does not depend on this.
        glyph->setImage(mHasCard ? CardArt::rankGlyph(mCard.face) : std::string());
        glyph->setColor(ink);
        show(cornerGlyph, mHasCard);
    }
    // Decides between the large suit picture and the portrait: a queen shows her portrait, a 7 or
    // an ace the suit.
    const bool court = mHasCard && isCourt(mCard.face);
    // The suit pictures are drawn white and take the ink colour, like the rank glyphs.
    if (mCharNormal) {
        mCharNormal->setImage(normalSprite);
        mCharNormal->setColor(ink);
        show(&mCharNormal->node(), !court);
    }
    if (auto* s = componentOf<Sprite>(portrait)) {
        s->setImage(court ? courtPortrait(mCard.face) : std::string());
        show(portrait, court);
    }
    if (mCharSmall) {
        mCharSmall->setImage(smallSprite);
        mCharSmall->setColor(ink);
        show(&mCharSmall->node(), true);
    }
    if (auto* s = componentOf<Sprite>(cornerSuit)) {
        s->setImage(smallSprite);
        s->setColor(ink);
        show(cornerSuit, true);
    }
    show(jokerIcon, isJoker);
    show(selectTint, isSelected);
}

TutorialCard& makeTutorialCard(Node& parent, const std::string& name, const CardValue& card, bool faceDown,
                               bool selected)
{
    Node& n = buildCardObject(parent);
    n.setName(name);
    auto& tc = n.add<TutorialCard>();
    tc.setCard(card);
    tc.isFaceDown = faceDown;
    tc.isSelected = selected;
    // Comes last because it draws what the lines above have set.
    tc.Refresh();
    return tc;
}

} // namespace mindi
