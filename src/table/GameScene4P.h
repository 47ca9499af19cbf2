// The card table scene "GameScene4P" and the references the table keeps into it.
//
// The scene is laid out on the landscape 1280x720 canvas with the root's origin at the
// canvas's top-left corner and y growing downward; every position below is a node's centre
// in its parent's space. buildGameScene4P() builds the nodes and puts the GamePlayManager on
// the root; the table then finds its parts by these paths (relative to the root), which are
// also the paths scripts and tests use:
//
//   Background                              the felt
//   Table/DeckImage                         the pile shown while dealing
//   Table/Deck                              the Deck; a new card appears here face down
//   Table/Discards/Discard<S>               where seat S's played card lands; played cards
//                                           are children of Table/Discards, named by card
//   Table/Picks/Pick<S>/<CardName>          the pick card of seat S
//   Table/Markers/...                       places without a look: YourBase and
//                                           RightPlayerTarget (where won tricks of team 1 /
//                                           team 2 are collected), TrumpOrigin and TrumpDest
//                                           (where the trump sign appears and comes to rest),
//                                           BetPosition, HiddenCards/Hidden<S> (where seat
//                                           S's hidden card spins; the card itself then lies
//                                           in Seat<S>/Hand)
//   Table/Seats/Seat<S>                     S = 0 bottom (you), 1 left, 2 top, 3 right
//     Hand/<CardName>                       the local player's hand; its cards are tappable
//     Hand/Stack/<CardName>                 another player's hand, stacked and hidden
//     Avatar, Name, Tricks                  picture, name (on its plate) and "Hands: n"
//     MindiBadge                            the team's mindis, shown from the first one
//     TurnBack/TurnRing                     the turn timer (Timer) and its ring
//     TurnBack/TurnIndicator, Front/TurnSign, Front/TurnIndicatorTop,
//     Front/TurnIndicatorBottom             whose turn it is
//     Front/MindiAnim, Front/MindiCotAnim   the "MINDI!" and "MINDI COT!" bursts
//   Table/TeamPanels/Team<1|2>              the mindi panels of the local player's team (1)
//                                           and of its rivals (2), with the count
//   Table/BetPool                           the pool of the four stakes
//   Table/Coins/Coin<S>                     the chip animation
//   Table/Trump/TrumpSuite/TrumpSuiteImg    the trump sign
//   Table/MindiCards                        holder of the table's mindi result cards
//   Table/HideHint/Text                     hide mode: the first player chooses a card to hide
//   Table/CardPool                          hidden card nodes waiting to be dealt again
//   ProgressPanel/ProgressMsg               the progress panel
#pragma once

#include "engine/Math.h"

#include <array>
#include <string>

namespace mindi {

class Node;
class Deck;

namespace layout {
inline constexpr const char* SCENE_NAME = "GameScene4P";
// The local hand's anchor: the fan x = 450 - 30 n + 65 i (hand-local) is centred on the canvas.
inline constexpr Vec2 LOCAL_HAND_ANCHOR{190, 560};
inline constexpr Vec2 TABLE_CENTRE{640, 330};
inline constexpr std::array<Vec2, 4> SEAT_AVATAR{Vec2{92, 612}, Vec2{80, 320}, Vec2{640, 70}, Vec2{1200, 320}};
inline constexpr std::array<Vec2, 4> DISCARD_SPOT{Vec2{640, 405}, Vec2{555, 325}, Vec2{640, 245}, Vec2{725, 325}};
inline constexpr std::array<Vec2, 4> PICK_SPOT{Vec2{640, 468}, Vec2{300, 330}, Vec2{640, 228}, Vec2{980, 330}};
// Clear of each seat's turn label, however the spinning hidden card stands.
inline constexpr std::array<Vec2, 4> HIDDEN_SPOT{Vec2{92, 488}, Vec2{80, 198}, Vec2{520, 70}, Vec2{1200, 198}};
// The hint of hide mode's first player, between the table and the local hand.
inline constexpr Vec2 HIDE_HINT_AT{640, 500};
// Played-card rotation of each seat, degrees about the screen axis.
inline constexpr std::array<float, 4> DISCARD_ANGLE{-180, 90, 0, -90};
inline constexpr Vec2 YOUR_BASE{640, 520};
inline constexpr Vec2 RIGHT_PLAYER_TARGET{1110, 330};
inline constexpr Vec2 TRUMP_ORIGIN{640, 330};
inline constexpr Vec2 TRUMP_DEST{1085, 86};
inline constexpr Vec2 BET_POOL{900, 60};
// Where each seat's "MINDI!" burst plays: clear of the seat's own plates and of the hand.
inline constexpr std::array<Vec2, 4> BURST_AT{Vec2{330, 440}, Vec2{195, 320}, Vec2{430, 135}, Vec2{1085, 320}};
// The red bar the result card puts behind the rival team's names.
inline constexpr const char* RED_BAR_PICTURE = "svg/ui/red_bar.svg";
} // namespace layout

// One seat's nodes.
struct SeatRefs {
    Node* seat = nullptr;
    Node* hand = nullptr;
    Node* avatar = nullptr;
    Node* picture = nullptr;
    Node* name = nullptr;
    Node* tricks = nullptr;
    Node* mindiBadge = nullptr;
    Node* mindiText = nullptr;
    Node* timer = nullptr;
    Node* turnSign = nullptr;
    Node* turnIndicator = nullptr;
    Node* turnIndicatorTop = nullptr;
    Node* turnIndicatorBottom = nullptr;
    Node* mindiAnim = nullptr;
    Node* mindiCotAnim = nullptr;
    Node* discard = nullptr;
    Node* pick = nullptr;
    Node* hidden = nullptr;
    Node* coin = nullptr;
};

struct TableSceneRefs {
    Node* root = nullptr;
    Node* table = nullptr;
    std::array<SeatRefs, 4> seats;
    Node* discards = nullptr;
    Node* deckImage = nullptr;
    Node* deckNode = nullptr;
    Deck* deck = nullptr;
    Node* yourBase = nullptr;
    Node* rightPlayerTarget = nullptr;
    Node* trump = nullptr;
    Node* trumpSuite = nullptr;
    Node* trumpSuiteImg = nullptr;
    Node* trumpOrigin = nullptr;
    Node* trumpDest = nullptr;
    Node* team1MindiPanel = nullptr;
    Node* team2MindiPanel = nullptr;
    Node* team1Mindis = nullptr;
    Node* team2Mindis = nullptr;
    Node* betPoolObject = nullptr;
    Node* betPool = nullptr;
    Node* betPosition = nullptr;
    Node* mindiCards = nullptr;
    Node* cardPool = nullptr;
    Node* progressDlg = nullptr;
    Node* progressMsg = nullptr;
    Node* hideHint = nullptr;

    // Finds the parts under a scene root by the paths above; missing parts stay null.
    static TableSceneRefs find(Node& root);
};

// Builds the table scene under `root` and adds the GamePlayManager to it.
void buildGameScene4P(Node& root);

} // namespace mindi
