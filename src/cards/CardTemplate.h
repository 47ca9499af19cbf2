// The card node template: the named parts of a card node, the artwork paths it uses and the
// builder of the default theme. A theme is any function that builds the same named parts;
// the deck keeps one per theme and picks one by index.
#pragma once

#include "cards/Constants.h"
#include "engine/Math.h"

#include <functional>
#include <string>

namespace mindi {

class Node;

namespace CardParts {
inline constexpr const char* FACE = "cardFace";
inline constexpr const char* BACK = "cardBack";
inline constexpr const char* RANK_TOP_LEFT = "rank_top_left";
inline constexpr const char* LETTER_TOP_LEFT = "letter_top_left";
inline constexpr const char* LETTER_TOP_RIGHT = "letter_top_right";
inline constexpr const char* LETTER_BOTTOM_LEFT = "letter_bottom_left";
inline constexpr const char* CHAR_NORMAL = "char_normal";
inline constexpr const char* FACE_CARD = "face_card";
inline constexpr const char* JOKER_CARD = "joker_card";
inline constexpr const char* JOKER_ICON_TOP = "jokerIconTop";
inline constexpr const char* COLOR_TINT = "colorTint";
inline constexpr const char* GROUP_COLOR = "groupColor";
inline constexpr const char* MINDI_COUNT = "mindiCount";
} // namespace CardParts

namespace CardArt {
inline constexpr const char* SUIT_CLUB = "svg/cards/suit_club.svg";
inline constexpr const char* SUIT_DIAMOND = "svg/cards/suit_diamond.svg";
inline constexpr const char* SUIT_SPADE = "svg/cards/suit_spade.svg";
inline constexpr const char* SUIT_HEART = "svg/cards/suit_heart.svg";
inline constexpr const char* COURT_J = "svg/cards/court_J.svg";
inline constexpr const char* COURT_Q = "svg/cards/court_Q.svg";
inline constexpr const char* COURT_K = "svg/cards/court_K.svg";
inline constexpr const char* BACK = "svg/cards/back.svg";
inline constexpr const char* JOKER = "svg/cards/joker.svg";

// "svg/cards/rank_A.svg", "rank_2.svg" ... "rank_10.svg", "rank_J.svg", "rank_Q.svg", "rank_K.svg".
std::string rankGlyph(FaceCards face);
// The large suit picture; empty for no suit.
std::string suitPicture(CardSymbols suit);
} // namespace CardArt

inline constexpr Vec2 CARD_SIZE{120, 168};
inline constexpr float CARD_CORNER_RADIUS = 9;
// Corner index colours: hearts and diamonds red, spades and clubs near black.
inline constexpr Color CARD_RED = Color::rgb(201, 0, 15);
inline constexpr Color CARD_BLACK = Color::rgb(24, 24, 28);

inline Color cardInkColor(CardSymbols suit)
{
    return suit == CardSymbols::Heart || suit == CardSymbols::Diamond ? CARD_RED : CARD_BLACK;
}

// Builds an empty card node (no values, face side showing) under `parent` and returns it.
using CardTemplate = std::function<Node&(Node& parent)>;

// The default theme: a white rounded card with a thin grey border, corner index, suit pips,
// court portrait, joker art, the dimming overlay and the mindi badge; the back is an image.
Node& buildCardObject(Node& parent);

} // namespace mindi
