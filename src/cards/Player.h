// A seat's player record: identity, seat and team, the hand of card nodes and the seat's
// display nodes; plus the two hand sorts and the local hand's layout rule, which the table
// applies. The record holds plain pointers to nodes the table scene owns.
#pragma once

#include "cards/Card.h"
#include "cards/CardValue.h"
#include "engine/Node.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mindi {

// The relay service's player behind a seat, as far as the table needs to know it.
struct NetworkIdentity {
    int actorNumber = 0;
    std::string nickName;
    bool isLocal = false;
    bool operator==(const NetworkIdentity& o) const { return actorNumber == o.actorNumber; }
};

class Player {
public:
    // A computer player with empty name and picture and empty lists.
    Player() = default;
    explicit Player(bool isAI) : mIsAI(isAI) {}

    // Identity.
    int mID = 0;
    std::string mName;
    std::string mAvatarUrl;
    bool mIsAI = true;
    std::optional<NetworkIdentity> mPhotonPlayer;
    bool mPaused = false;
    std::int64_t mChips = 0;
    int mProfPicId = 0;

    // Seat and team.
    int mSeatID = 0;
    int mPlayerPosition = 0;
    Node* mSeatPosition = nullptr;
    Node* mDiscardLocation = nullptr;
    std::array<float, 3> mDiscardAngle{0, 0, 0};
    Node* mTeamLocation = nullptr;
    Node* mPickPosition = nullptr;
    Node* mHiddenCardPosition = nullptr;
    int mTeamId = 0;

    // Cards.
    std::vector<Node*> mCards;
    std::vector<Node*> mPickCards;
    Node* mHiddenCard = nullptr;

    // Seat displays.
    Node* mPlayerNameText = nullptr;
    Node* mProfile = nullptr;
    Node* mTimer = nullptr;
    Node* mTurnTimer = nullptr;
    Node* mTurnIndicator = nullptr;
    Node* mTurnIndicatorBottom = nullptr;
    Node* mTurnIndicatorTop = nullptr;
    Node* mHandsText = nullptr;
    Node* mMindiPanel = nullptr;
    Node* mMindiText = nullptr;
    Node* mMindiAnim = nullptr;
    Node* mMindiCotAnim = nullptr;

    // Empties the hand and the pick cards (the nodes are the table's to destroy).
    void reset();
    void addCard(Node* card);

    static std::vector<Card*> getCardComponents(const std::vector<Node*>& cardObjs);
    static Card* getCardComponent(const Node* cardObj);
    // First card node of the hand with the same suit, face value and deck copy; null if none.
    Node* getCardObject(const CardValue& card) const;
    Node* getCardObject(const Card& card) const { return getCardObject(card.cardValue()); }
    std::vector<Node*> getCardObjects(const std::vector<Card*>& cards) const;
    // The hand's card values in order (nodes without a Card are skipped).
    std::vector<CardValue> handValues() const;

    // Shows the image on the seat's picture node; nothing when there is no such node, it has
    // no Sprite, or the image is empty.
    void loadPic(const std::string& image);
};

// Hand sorts; both are stable and rewrite the list in the new order.
// Suits in enumeration order (Club, Diamond, Spade, Heart), each from the lowest rank up.
void sortBySuitOrder(std::vector<CardValue>& hand);
void sortBySuitOrder(std::vector<Node*>& hand);
void sortBySuitOrder(Player& player);
// Suits in the order each first occurs in the hand, each from the lowest rank up.
void sortByFirstOccurrence(std::vector<CardValue>& hand);
void sortByFirstOccurrence(std::vector<Node*>& hand);
void sortByFirstOccurrence(Player& player);

// Local hand layout, in the hand area's coordinates.
inline constexpr int CARD_DISTANCE = 65;
// Height of the laid-out hand above the bottom anchor's y.
inline constexpr float LOCAL_HAND_Y_OFFSET = CARD_DISTANCE + 5;
// x of card i of n: 450 - 30 n + 65 i.
constexpr float localHandSlotX(int n, int i) { return 450.0f - 30.0f * n + CARD_DISTANCE + CARD_DISTANCE * (i - 1); }
// x of the card dealt when k cards are already held: 60 + 65 k, the place it keeps in a full hand.
constexpr float dealSlotX(int k) { return CARD_DISTANCE + 60.0f + CARD_DISTANCE * (k - 1); }

} // namespace mindi
