// A card picture for the rules and how-to-play windows: a card object of the card template
// (cards/CardTemplate.h) that shows what its fields say rather than a card of the table.
// When created it finds its parts by name and hides the badge and the dimming overlay; it
// then shows a printed joker (the face with only the top joker icon and the joker picture),
// or the back, or the face with the rank text in black or red, the two suit pictures, and the
// joker icon when isJoker. A selected card also shows the dimming overlay.
#pragma once

#include "cards/CardValue.h"
#include "engine/Drawables.h"
#include "engine/Math.h"
#include "engine/Node.h"

#include <string>

namespace mindi {

class TutorialCard : public Component {
public:
    // Parts, found by name when created.
    Node* cardFace = nullptr;
    Node* cardBack = nullptr;
    Node* printedJoker = nullptr; // "joker_card"
    Node* jokerIconTop = nullptr;
    Sprite* mCharNormal = nullptr; // the large suit picture
    Sprite* mCharSmall = nullptr;  // the small corner suit picture
    Label* cardRank = nullptr;     // "letter_top_left"
    Node* jokerIcon = nullptr;
    Node* selectTint = nullptr; // "colorTint"
    Node* groupColor = nullptr;

    Color red = Color::rgb(201, 0, 15);
    Color black = Color::rgb(0, 0, 0);

    bool isPrintedJoker = false;
    bool isJoker = false;
    bool isRed = false;
    bool isFaceDown = false;
    bool isSelected = false;
    std::string rank;         // "10", "A", "K" ...
    std::string normalSprite; // suit picture of the centre
    std::string smallSprite;  // suit picture of the corner

    // Takes rank, colour and suit pictures from a card; the court cards show their portrait.
    void setCard(const CardValue& card);
    // Shows what the fields say.
    void Refresh();

protected:
    void awake() override;
    void start() override { Refresh(); }

private:
    void show(Node* n, bool on);

    CardValue mCard;
    bool mHasCard = false;
};

// A card object under `parent` carrying a TutorialCard that shows `card` (face up unless
// faceDown), already refreshed.
TutorialCard& makeTutorialCard(Node& parent, const std::string& name, const CardValue& card, bool faceDown = false,
                               bool selected = false);

} // namespace mindi
