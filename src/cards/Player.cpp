/*
 * Keeps a seat's hand as a list of nodes and reads the cards through each node's Card component,
 * which may be absent. Lookups turn values or components back into nodes of the hand. Both sorts
 * end in one stable sort by a suit position and then rank; they differ only in the table that
 * gives each suit its position.
 */
#include "cards/Player.h"

#include "engine/Drawables.h"

#include <algorithm>

namespace mindi {

void Player::reset()
{
    // Only the two lists are emptied; mHiddenCard keeps its node.
    mCards.clear();
    mPickCards.clear();
}

void Player::addCard(Node* card) { mCards.push_back(card); }

Card* Player::getCardComponent(const Node* cardObj) { return cardObj ? cardObj->get<Card>() : nullptr; }

std::vector<Card*> Player::getCardComponents(const std::vector<Node*>& cardObjs)
{
    std::vector<Card*> cards;
    cards.reserve(cardObjs.size());
    // A node without a Card yields a null entry rather than being dropped, so result i still
    // belongs to node i.
    for (Node* obj : cardObjs)
        cards.push_back(getCardComponent(obj));
    return cards;
}

Node* Player::getCardObject(const CardValue& card) const
{
    for (Node* obj : mCards) {
        const Card* c = getCardComponent(obj);
        // The deck copy is compared too, since with several decks suit and face alone would match
        // more than one card.
        if (c && c->mSymbol == card.symbol && c->mFaceValue == card.faceValue && c->mDeck == card.deck)
            return obj;
    }
    return nullptr;
}

std::vector<Node*> Player::getCardObjects(const std::vector<Card*>& cards) const
{
    std::vector<Node*> objs;
    objs.reserve(cards.size());
    for (const Card* c : cards)
        objs.push_back(c ? getCardObject(*c) : nullptr);
    return objs;
}

std::vector<CardValue> Player::handValues() const
{
    std::vector<CardValue> values;
    values.reserve(mCards.size());
    for (Node* obj : mCards)
        if (const Card* c = getCardComponent(obj))
            values.push_back(c->cardValue());
    return values;
}

void Player::loadPic(const std::string& image)
{
    if (!mProfile || image.empty())
        return;
    auto* sprite = mProfile->get<Sprite>();
    if (!sprite)
        return;
    // Reached only when the image can be shown, so an early return leaves both the old picture and
    // the node's active state alone.
    sprite->setImage(image);
    mProfile->setActive(true);
}

namespace {

// A node without a Card counts as a card of no suit above every rank.
CardValue keyOf(const CardValue& c) { return c; }
CardValue keyOf(const Node* n)
{
    const Card* c = n ? n->get<Card>() : nullptr;
    // The rank of 1000 puts such a node behind the real cards that share its suit position.
    return c ? c->cardValue() : CardValue{CardSymbols::None, FaceCards::None, 0, 0, 0, 1000};
}

template <typename T>
void sortBySuitThenRank(std::vector<T>& hand, const std::array<int, 5>& suitOrder)
{
    // Keys are read once per entry and travel with it, so the comparison does no component lookups
    // and equal keys keep their hand order.
    std::vector<std::pair<CardValue, T>> keyed;
    keyed.reserve(hand.size());
    for (auto& c : hand)
        keyed.emplace_back(keyOf(c), c);
    std::stable_sort(keyed.begin(), keyed.end(), [&suitOrder](const auto& a, const auto& b) {
        // suitIndex() is used unchecked as a subscript, so it must stay within 0..4 for every
        // suit, None included.
        int sa = suitOrder[suitIndex(a.first.symbol)], sb = suitOrder[suitIndex(b.first.symbol)];
        return sa != sb ? sa < sb : a.first.rank < b.first.rank;
    });
    for (std::size_t i = 0; i < hand.size(); ++i)
        hand[i] = keyed[i].second;
}

template <typename T>
void suitOrderSort(std::vector<T>& hand)
{
    sortBySuitThenRank(hand, {0, 1, 2, 3, 4});
}

template <typename T>
void firstOccurrenceSort(std::vector<T>& hand)
{
    // Maps suit index to place in the hand, -1 meaning not met yet. A hand of heart, club, heart
    // gives heart 0 and club 1; the suits not met then take 2, 3 and 4.
    std::array<int, 5> order{-1, -1, -1, -1, -1};
    int next = 0;
    for (const auto& c : hand) {
        int s = suitIndex(keyOf(c).symbol);
        if (order[s] < 0)
            order[s] = next++;
    }
    for (int& o : order)
        if (o < 0)
            o = next++;
    // The order is complete before this call starts rewriting the hand it was read from.
    sortBySuitThenRank(hand, order);
}

} // namespace

void sortBySuitOrder(std::vector<CardValue>& hand) { suitOrderSort(hand); }
void sortBySuitOrder(std::vector<Node*>& hand) { suitOrderSort(hand); }
void sortBySuitOrder(Player& player) { suitOrderSort(player.mCards); }
void sortByFirstOccurrence(std::vector<CardValue>& hand) { firstOccurrenceSort(hand); }
void sortByFirstOccurrence(std::vector<Node*>& hand) { firstOccurrenceSort(hand); }
void sortByFirstOccurrence(Player& player) { firstOccurrenceSort(player.mCards); }

} // namespace mindi
