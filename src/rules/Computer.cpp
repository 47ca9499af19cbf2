#include "rules/Computer.h"

namespace mindi::rules {

namespace computer {

namespace {

using Span = std::span<const CardId>;

// One bit per rank (two at bit 0) for the cards of `m`, whatever their suits.
constexpr std::uint32_t ranksOf(std::uint64_t m)
{
    return static_cast<std::uint32_t>((m | m >> 13 | m >> 26 | m >> 39) & 0x1FFF);
}
// Every card of the rank at bit `r` (0 for the two).
constexpr std::uint64_t rankColumn(int r)
{
    return (std::uint64_t{1} | std::uint64_t{1} << 13 | std::uint64_t{1} << 26 | std::uint64_t{1} << 39) << r;
}

// The first card in hand order among `candidates` (not empty).
CardId firstInHand(const Hand& hand, std::uint64_t candidates)
{
    if ((candidates & (candidates - 1)) == 0)
        return static_cast<CardId>(__builtin_ctzll(candidates));
    for (CardId c : hand)
        if (candidates & bitOf(c))
            return c;
    return NO_CARD_ID;
}

// The lowest or highest rank among the cards of `m`; ties go to the first in hand order.
CardId lowestIn(const Hand& hand, std::uint64_t m)
{
    if (!m)
        return NO_CARD_ID;
    return firstInHand(hand, m & rankColumn(__builtin_ctz(ranksOf(m))));
}

CardId highestIn(const Hand& hand, std::uint64_t m)
{
    if (!m)
        return NO_CARD_ID;
    return firstInHand(hand, m & rankColumn(31 - __builtin_clz(ranksOf(m))));
}

CardId lowestOfSuit(std::uint64_t m, CardSymbols s)
{
    std::uint64_t ofSuit = m & suitMask(s);
    return ofSuit ? static_cast<CardId>(__builtin_ctzll(ofSuit)) : NO_CARD_ID;
}

CardId highCardOf(const Hand& hand, CardSymbols trump)
{
    if (trump == CardSymbols::None)
        return highestIn(hand, hand.mask());
    const std::uint64_t offTrump = hand.mask() & ~suitMask(trump);
    if (!offTrump)
        return lowestOfSuit(hand.mask(), trump);
    CardId high = highestIn(hand, offTrump);
    // A ten is never led as the high card.
    return isMindi(high) ? lowestIn(hand, offTrump) : high;
}

CardId leadingCardOf(const Hand& hand, CardSymbols trump)
{
    CardId high = highCardOf(hand, trump);
    if (high == NO_CARD_ID)
        return NO_CARD_ID;
    return rankOf(high) > 10 ? high : lowestIn(hand, hand.mask());
}

CardId followingCardOf(const Hand& hand, Span trick)
{
    if (trick.empty())
        return NO_CARD_ID;
    const CardSymbols led = suitOf(trick[0]);
    const std::uint64_t ofLed = hand.mask() & suitMask(led);
    if (!ofLed)
        return NO_CARD_ID;
    // One suit: no ties.
    const auto high = static_cast<CardId>(63 - __builtin_clzll(ofLed));
    const auto low = static_cast<CardId>(__builtin_ctzll(ofLed));
    bool tenOnTable = false;
    bool allLow = true;
    for (CardId c : trick) {
        tenOnTable = tenOnTable || isMindi(c);
        allLow = allLow && rankOf(c) < 10;
    }
    // Try to win a mindi that is on the table.
    if (tenOnTable)
        return rankOf(high) > 10 ? high : low;
    // As the last player, drop its own mindi onto a trick of low cards.
    if (trick.size() == 3 && allLow) {
        const CardId ten = cardId(led, FaceCards::Ten);
        if (ofLed & bitOf(ten))
            return ten;
    }
    return low;
}

CardId cuttingCardOf(const Hand& hand)
{
    if (hand.empty())
        return NO_CARD_ID;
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
    return lowestOfSuit(hand.mask(), last);
}

CardId hukumCardOf(const Hand& hand, CardSymbols trump)
{
    if (trump != CardSymbols::None)
        if (CardId t = lowestOfSuit(hand.mask(), trump); t != NO_CARD_ID)
            return t;
    return lowestIn(hand, hand.mask());
}

Hand handOf(Span cards)
{
    Hand h;
    for (CardId c : cards)
        h.append(c);
    return h;
}

int indexIn(Span hand, CardId c)
{
    for (int i = 0; i < static_cast<int>(hand.size()); ++i)
        if (hand[static_cast<std::size_t>(i)] == c)
            return i;
    return NONE;
}

} // namespace

int lowestCard(Span hand) { return indexIn(hand, lowestIn(handOf(hand), handOf(hand).mask())); }
int highCard(Span hand, CardSymbols trump) { return indexIn(hand, highCardOf(handOf(hand), trump)); }
int leadingCard(Span hand, CardSymbols trump) { return indexIn(hand, leadingCardOf(handOf(hand), trump)); }
int followingCard(Span hand, Span trick) { return indexIn(hand, followingCardOf(handOf(hand), trick)); }
int cuttingCard(Span hand) { return indexIn(hand, cuttingCardOf(handOf(hand))); }
int hukumCard(Span hand, CardSymbols trump) { return indexIn(hand, hukumCardOf(handOf(hand), trump)); }

} // namespace computer

Action computerPlay(const Table& table, int seat)
{
    using namespace computer;
    assert(table.phase() == Phase::Playing && table.turn() == seat);
    if (table.mustReveal(seat))
        return Action::reveal(seat);
    const Hand& hand = table.hand(seat);
    std::array<CardId, 4> trickCards{};
    const int n = table.trickSize();
    for (int i = 0; i < n; ++i)
        trickCards[static_cast<std::size_t>(i)] = table.trickCard(i);
    std::span<const CardId> trick(trickCards.data(), static_cast<std::size_t>(n));
    CardId c = n == 0 ? leadingCardOf(hand, table.trump()) : followingCardOf(hand, trick);
    if (c == NO_CARD_ID && table.trump() == CardSymbols::None && table.mode() == GameMode::Cut)
        c = cuttingCardOf(hand);
    if (c == NO_CARD_ID)
        c = hukumCardOf(hand, table.trump());
    assert(c != NO_CARD_ID);
    return Action::play(seat, c, true);
}

Action computerHide(const Table& table, int seat, int hiddenIndex)
{
    assert(table.phase() == Phase::Hiding && table.turn() == seat);
    Action a = Action::hide(seat, table.hand(seat)[hiddenIndex]);
    a.byComputer = true;
    return a;
}

} // namespace mindi::rules
