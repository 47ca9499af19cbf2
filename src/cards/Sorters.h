// Orderings of two cards. Each comparer answers negative when the first card goes first, 0
// when both have the same key, positive otherwise, for card values, Card components and
// pointers to them; sortPredicate() turns one into the "less" a standard sort wants. None of
// them breaks ties.
#pragma once

#include "cards/Card.h"
#include "cards/CardValue.h"

namespace mindi {

namespace detail {
inline const CardValue& keyOf(const CardValue& c) { return c; }
inline CardValue keyOf(const Card& c) { return c.cardValue(); }
inline CardValue keyOf(const Card* c) { return c->cardValue(); }
} // namespace detail

// Higher rank first.
struct RankSorter {
    template <typename C>
    int operator()(const C& a, const C& b) const
    {
        return detail::keyOf(b).rank - detail::keyOf(a).rank;
    }
};

// Lower face value first (ace, face value 1, before a two).
struct ValueSorter {
    template <typename C>
    int operator()(const C& a, const C& b) const
    {
        return detail::keyOf(a).faceValue - detail::keyOf(b).faceValue;
    }
};

// Higher suit value first.
struct SymbolSort {
    template <typename C>
    int operator()(const C& a, const C& b) const
    {
        return suitIndex(detail::keyOf(b).symbol) - suitIndex(detail::keyOf(a).symbol);
    }
};

template <typename Comparer>
struct SortPredicate {
    Comparer cmp;
    template <typename C>
    bool operator()(const C& a, const C& b) const
    {
        return cmp(a, b) < 0;
    }
};

// std::stable_sort(cards.begin(), cards.end(), sortPredicate(RankSorter{}));
template <typename Comparer>
SortPredicate<Comparer> sortPredicate(Comparer cmp)
{
    return SortPredicate<Comparer>{cmp};
}

} // namespace mindi
