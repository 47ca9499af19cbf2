// The computer player as a pure function of the table: the action it takes for a seat, from
// its own hand in hand order, the cards of the current trick and the trump. It keeps no
// memory of earlier tricks and looks at no other hand. The only draw is the hidden card's
// (Draws.h), taken from the generator passed in; every other choice draws nothing.
//
// Leading: the high card (trump unknown: the highest; known: the highest outside the trump,
// its lowest when that is a ten, the lowest trump when only trumps are left) when it is a
// jack, queen, king or ace, else the lowest card. Following: with a ten on the table the
// highest of the led suit when above ten, else the lowest; as fourth on three cards below ten
// its own ten of the led suit; otherwise the lowest of the led suit. Cannot follow: in cut
// mode with the trump unknown the lowest card of the suit that first occurs last in the hand;
// in hide mode with the trump hidden it asks for the hidden card first; with the trump known
// the lowest trump, else the lowest card. Ties of rank go to the card first in hand order.
#pragma once

#include "rules/Draws.h"
#include "rules/Table.h"

#include <span>

namespace mindi::rules {

namespace computer {

inline constexpr int NONE = -1;

// Indices into the hand, or NONE.
int lowestCard(std::span<const CardId> hand);
int highCard(std::span<const CardId> hand, CardSymbols trump);
int leadingCard(std::span<const CardId> hand, CardSymbols trump);
int followingCard(std::span<const CardId> hand, std::span<const CardId> trick);
int cuttingCard(std::span<const CardId> hand);
int hukumCard(std::span<const CardId> hand, CardSymbols trump);

} // namespace computer

// The action the computer takes for the seat on turn; for the hiding step it needs the
// hidden card's index (drawHiddenCardIndex). Asserts that `seat` is on turn and the game on.
Action computerPlay(const Table& table, int seat);
Action computerHide(const Table& table, int seat, int hiddenIndex);

// The whole choice: hiding draws its index from `rng`, the rest draws nothing.
template <typename Rng>
Action computerAction(const Table& table, int seat, Rng& rng)
{
    if (table.phase() == Phase::Hiding)
        return computerHide(table, seat, drawHiddenCardIndex(rng, table.hand(seat).size()));
    return computerPlay(table, seat);
}

} // namespace mindi::rules
