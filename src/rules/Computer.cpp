#include "rules/Computer.h"

namespace mindi::rules {

namespace computer {

namespace {

using Span = std::span<const CardId>;

// The extreme rank among the cards that pass `keep`; the first in hand order wins ties.
template <typename Keep>
int lowestWhere(Span hand, Keep keep)
{
    int best = NONE;
    for (int i = 0; i < static_cast<int>(hand.size()); ++i)
        if (keep(hand[i]) && (best == NONE || rankOf(hand[i]) < rankOf(hand[best])))
            best = i;
    return best;
}

template <typename Keep>
int highestWhere(Span hand, Keep keep)
{
    int best = NONE;
    for (int i = 0; i < static_cast<int>(hand.size()); ++i)
        if (keep(hand[i]) && (best == NONE || rankOf(hand[i]) > rankOf(hand[best])))
            best = i;
    return best;
}

constexpr auto ANY = [](CardId) { return true; };

} // namespace

int lowestCard(Span hand) { return lowestWhere(hand, ANY); }

int highCard(Span hand, CardSymbols trump)
{
    if (trump == CardSymbols::None)
        return highestWhere(hand, ANY);
    auto offTrump = [trump](CardId c) { return suitOf(c) != trump; };
    int high = highestWhere(hand, offTrump);
    if (high == NONE)
        return lowestWhere(hand, [trump](CardId c) { return suitOf(c) == trump; });
    // A ten is never led as the high card.
    if (isMindi(hand[high]))
        return lowestWhere(hand, offTrump);
    return high;
}

int leadingCard(Span hand, CardSymbols trump)
{
    int high = highCard(hand, trump);
    if (high == NONE)
        return NONE;
    return rankOf(hand[high]) > 10 ? high : lowestCard(hand);
}

int followingCard(Span hand, Span trick)
{
    if (trick.empty())
        return NONE;
    const CardSymbols led = suitOf(trick[0]);
    auto ofLed = [led](CardId c) { return suitOf(c) == led; };
    int high = highestWhere(hand, ofLed);
    if (high == NONE)
        return NONE;
    int low = lowestWhere(hand, ofLed);
    bool tenOnTable = false;
    bool allLow = true;
    for (CardId c : trick) {
        tenOnTable = tenOnTable || isMindi(c);
        allLow = allLow && rankOf(c) < 10;
    }
    // Try to win a mindi that is on the table.
    if (tenOnTable)
        return rankOf(hand[high]) > 10 ? high : low;
    // As the last player, drop its own mindi onto a trick of low cards.
    if (trick.size() == 3 && allLow) {
        int ten = highestWhere(hand, [led](CardId c) { return suitOf(c) == led && isMindi(c); });
        if (ten != NONE)
            return ten;
    }
    return low;
}

int cuttingCard(Span hand)
{
    if (hand.empty())
        return NONE;
    // The suit that first occurs last in the hand.
    std::uint32_t seen = 0;
    CardSymbols last = CardSymbols::None;
    for (CardId c : hand) {
        std::uint32_t bit = 1u << suitIndex(suitOf(c));
        if (!(seen & bit)) {
            seen |= bit;
            last = suitOf(c);
        }
    }
    return lowestWhere(hand, [last](CardId c) { return suitOf(c) == last; });
}

int hukumCard(Span hand, CardSymbols trump)
{
    if (trump != CardSymbols::None) {
        int lowTrump = lowestWhere(hand, [trump](CardId c) { return suitOf(c) == trump; });
        if (lowTrump != NONE)
            return lowTrump;
    }
    return lowestCard(hand);
}

} // namespace computer

Action computerPlay(const Table& table, int seat)
{
    assert(table.phase() == Phase::Playing && table.turn() == seat);
    if (table.mustReveal(seat))
        return Action::reveal(seat);
    const Hand& hand = table.hand(seat);
    std::array<CardId, 4> trickCards{};
    const int n = table.trickSize();
    for (int i = 0; i < n; ++i)
        trickCards[static_cast<std::size_t>(i)] = table.trickCard(i);
    std::span<const CardId> trick(trickCards.data(), static_cast<std::size_t>(n));
    int idx = n == 0 ? computer::leadingCard(hand.cards(), table.trump())
                     : computer::followingCard(hand.cards(), trick);
    if (idx == computer::NONE && table.trump() == CardSymbols::None && table.mode() == GameMode::Cut)
        idx = computer::cuttingCard(hand.cards());
    if (idx == computer::NONE)
        idx = computer::hukumCard(hand.cards(), table.trump());
    assert(idx != computer::NONE);
    return Action::play(seat, hand[idx], true);
}

Action computerHide(const Table& table, int seat, int hiddenIndex)
{
    assert(table.phase() == Phase::Hiding && table.turn() == seat);
    Action a = Action::hide(seat, table.hand(seat)[hiddenIndex]);
    a.byComputer = true;
    return a;
}

} // namespace mindi::rules
