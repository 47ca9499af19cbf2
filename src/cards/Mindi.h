// The trick rule: which card of a complete trick wins, and how many mindis (tens) the trick
// holds. The highest trump wins when the trick holds one; otherwise the highest card of the
// led suit. A card of neither suit never wins, though a ten among them still counts.
#pragma once

#include "cards/Card.h"
#include "cards/CardValue.h"

#include <cstddef>
#include <span>
#include <vector>

namespace mindi {

class Mindi {
public:
    CardSymbols mTrumpSymbol = CardSymbols::Club;

    void setTrumpSuite(CardSymbols trumpSuite) { mTrumpSymbol = trumpSuite; }

    // Position in `cards` (playing order, led card first, not empty) of the winning card.
    std::size_t winningIndex(std::span<const CardValue> cards) const;
    std::size_t winningIndex(std::span<Card* const> cards) const;

    // The winning card; mindiCount := the number of tens, mindiCards := the tens in order.
    CardValue decideWinningCard(std::span<const CardValue> cards, int& mindiCount,
                                std::vector<CardValue>& mindiCards) const;
    Card* decideWinningCard(std::span<Card* const> cards, int& mindiCount, std::vector<Card*>& mindiCards) const;
};

} // namespace mindi
