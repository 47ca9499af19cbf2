/*
 * Finds the winning position of a trick in one pass for the led suit and, when a trump is set, a
 * second for the trump suit. Both public forms, over values and over Card pointers, share the same
 * templates, with valueOf() hiding the difference. decideWinningCard() also gathers the tens, a
 * step that has no bearing on who wins.
 */
#include "cards/Mindi.h"

#include <cassert>

namespace mindi {

namespace {

const CardValue& valueOf(const CardValue& c) { return c; }
// Dereferences without a check, so a list of Card pointers must hold no null.
CardValue valueOf(const Card* c) { return c->cardValue(); }

// First card of the suit with the highest rank, or npos; earlier cards win ties, as a stable
// sort with RankSorter would leave them.
template <typename List>
std::size_t highestOfSuit(const List& cards, CardSymbols suit)
{
    std::size_t best = static_cast<std::size_t>(-1);
    int bestRank = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        CardValue c = valueOf(cards[i]);
        // The npos test lets the first card of the suit in whatever its rank; the strict
        // comparison then keeps the earlier of equals: ranks 10, 14, 14 give index 1.
        if (c.symbol == suit && (best == static_cast<std::size_t>(-1) || c.rank > bestRank)) {
            best = i;
            bestRank = c.rank;
        }
    }
    return best;
}

template <typename List>
std::size_t winner(const List& cards, CardSymbols trump)
{
    assert(!cards.empty());
    // Cannot be npos, because card 0 itself has the suit searched for.
    std::size_t ledWinner = highestOfSuit(cards, valueOf(cards[0]).symbol);
    if (trump != CardSymbols::None) {
        std::size_t trumpWinner = highestOfSuit(cards, trump);
        if (trumpWinner != static_cast<std::size_t>(-1))
            return trumpWinner;
    }
    return ledWinner;
}

template <typename List, typename Out>
int collectMindis(const List& cards, Out& mindiCards)
{
    // Cleared before `cards` is read, so the output must not be the list that `cards` views.
    mindiCards.clear();
    for (const auto& c : cards)
        if (valueOf(c).rank == 10)
            mindiCards.push_back(c);
    return static_cast<int>(mindiCards.size());
}

} // namespace

std::size_t Mindi::winningIndex(std::span<const CardValue> cards) const { return winner(cards, mTrumpSymbol); }
std::size_t Mindi::winningIndex(std::span<Card* const> cards) const { return winner(cards, mTrumpSymbol); }

CardValue Mindi::decideWinningCard(std::span<const CardValue> cards, int& mindiCount,
                                   std::vector<CardValue>& mindiCards) const
{
    mindiCount = collectMindis(cards, mindiCards);
    return cards[winner(cards, mTrumpSymbol)];
}

Card* Mindi::decideWinningCard(std::span<Card* const> cards, int& mindiCount, std::vector<Card*>& mindiCards) const
{
    mindiCount = collectMindis(cards, mindiCards);
    return cards[winner(cards, mTrumpSymbol)];
}

} // namespace mindi
