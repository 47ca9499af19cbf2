/*
 * Keeps a card's identity and switches the child nodes that show it. The parts are looked up by
 * name on each call and a missing one is skipped, so these methods also work on a node whose
 * template lacks some of them. A flip drives onRotate while it turns; the completion hooks then
 * raise the device's shared CardEvents with the card's node.
 */
#include "cards/Card.h"

#include "cards/CardTemplate.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include <cmath>

namespace mindi {

CardEvents& CardEvents::of(AppContext& ctx) { return ctx.getOrCreate<CardEvents>(); }

void Card::apply(const CardValue& card)
{
    mSymbol = card.symbol;
    mFaceCard = card.face;
    mDeck = card.deck;
    mValue = card.value;
    mFaceValue = card.faceValue;
    mRank = card.rank;
}

CardValue Card::cardValue() const { return CardValue{mSymbol, mFaceCard, mDeck, mValue, mFaceValue, mRank}; }

Node* Card::face() const { return node().child(CardParts::FACE); }
Node* Card::back() const { return node().child(CardParts::BACK); }

Node* Card::colorTint() const
{
    Node* f = face();
    return f ? f->child(CardParts::COLOR_TINT) : nullptr;
}

Node* Card::groupColor() const
{
    Node* f = face();
    return f ? f->child(CardParts::GROUP_COLOR) : nullptr;
}

void Card::setFaceVisible()
{
    if (Node* f = face())
        f->setActive(true);
    if (Node* b = back())
        b->setActive(false);
}

void Card::onRotate()
{
    // The sign is dropped, so a flip may turn either way: -90 counts as 90 and goes on, 84
    // returns.
    if (std::fabs(node().rotationY()) < FACE_TURN_ANGLE)
        return;
    // A card with mIsFaceVisible false keeps its back through the flip. mIsFaceUpdated blocks
    // repeats until Deck::turnFaceDown clears it.
    if (mIsFaceVisible && !mIsFaceUpdated) {
        setFaceVisible();
        mIsFaceUpdated = true;
    }
}

void Card::forceSelect(bool state)
{
    if (Node* tint = colorTint())
        tint->setActive(state);
}

void Card::setMindiCount(int count)
{
    Node* badge = groupColor();
    if (!badge)
        return;
    // The default template builds the badge hidden. A count of 0 still shows it.
    badge->setActive(true);
    if (Node* text = badge->child(CardParts::MINDI_COUNT))
        if (auto* label = text->get<Label>())
            label->setText(std::to_string(count));
}

std::string Card::toString() const { return cardName(cardValue()); }

bool Card::compare(const Card* other) const
{
    // The deck copy is left out, so H10 of copy 0 matches H10 of copy 1. Null does not match.
    return other && other->mFaceValue == mFaceValue && other->mSymbol == mSymbol && other->mValue == mValue;
}

void Card::onDealAnimComplete() { CardEvents::of(context()).onCardDealAnimComplete.raise(&node()); }
void Card::onOpponentAnimComplete() { CardEvents::of(context()).onOpponentCardComplete.raise(&node()); }
void Card::onFlipComplete() { CardEvents::of(context()).onRotationComplete.raise(&node()); }

} // namespace mindi
