// The component every card node on the table carries: the card's identity, how it shows
// (face or back, dimmed, mindi badge) and the hooks its flights and flips call when they end.
//
// A card node is built from a card template (CardTemplate.h): children "cardFace" and
// "cardBack", the face holding "colorTint" (the dimming overlay) and "groupColor" with the
// label "mindiCount" (the badge).
#pragma once

#include "cards/CardValue.h"
#include "engine/Event.h"
#include "engine/Node.h"

#include <string>

namespace mindi {

class AppContext;

// Raised by the completion hooks of every card of one device; the table subscribes.
struct CardEvents {
    Event<Node*> onCardDealAnimComplete;
    Event<Node*> onOpponentCardComplete;
    Event<Node*> onRotationComplete;

    // The record of a device, made on first use.
    static CardEvents& of(AppContext& ctx);
};

class Card : public Component {
public:
    CardSymbols mSymbol = CardSymbols::None;
    FaceCards mFaceCard = FaceCards::None;
    int mDeck = 0;
    int mValue = 0;
    int mFaceValue = 0;
    int mRank = 0;
    bool mIsFaceVisible = true;
    bool mIsFaceUpdated = false;
    bool mIsPlayerCard = false;
    bool mSelected = false;
    int mPlayerId = 0;

    // Rotation about the vertical axis past which a flipping card shows its face.
    static constexpr float FACE_TURN_ANGLE = 85.0f;

    void apply(const CardValue& card);
    CardValue cardValue() const;

    // Shows the face side and hides the back.
    void setFaceVisible();
    // Called while the card flips: shows the face once, when the flip passes FACE_TURN_ANGLE.
    void onRotate();
    // Shows or hides the dimming overlay; the caller keeps mSelected in step.
    void forceSelect(bool state);
    // Shows the badge with the count.
    void setMindiCount(int count);

    // The card name ("H10").
    std::string toString() const;
    // Same printed face, suit and points.
    bool compare(const Card* other) const;

    // Completion hooks for the card's tweens; each raises the device's event with this node.
    void onDealAnimComplete();
    void onOpponentAnimComplete();
    void onFlipComplete();

    Node* face() const;
    Node* back() const;
    Node* colorTint() const;
    Node* groupColor() const;
};

} // namespace mindi
