// The computer player's card choice as pure functions of its own hand (in the order the
// table keeps it), the cards of the current trick in playing order and the trump (None while
// it is unknown). It keeps no memory of earlier tricks and looks at no other hand. Every
// function answers an index into the hand, or NO_CARD.
//
// Ties: where two cards of different suits share the highest or the lowest rank, the one
// that comes first in the hand is taken.
#pragma once

#include "cards/CardValue.h"

#include <span>

namespace mindi::computer {

inline constexpr int NO_CARD = -1;

using Hand = std::span<const CardValue>;
using Trick = std::span<const CardValue>;

// The lowest card of the hand.
int getLowestCard(Hand hand);
// With the trump unknown the highest card; with it known the highest card outside the trump
// (its lowest when that highest is a ten), or the lowest trump when only trumps are left.
int getHighestCard(Hand hand, CardSymbols trump);

// Leads the high card when it is a jack, queen, king or ace, else the lowest card.
int pickLeadingCard(Hand hand, CardSymbols trump);
// A card of the led suit, or NO_CARD when the hand holds none.
int pickFollowingCard(Hand hand, Trick trick);
// Among the cards of the led suit: the highest when a ten is on the table and it is above
// ten, else the lowest; as the fourth player on three low cards, its own ten of the led suit.
int getLeadingCardsFollower(Hand hand, Trick trick);
// pickLeadingCard on an empty trick, pickFollowingCard otherwise.
int pickBestProbableCard(Hand hand, Trick trick, CardSymbols trump);

// Cut mode, trump unknown: the lowest card of the suit that occurs last when the hand is
// grouped by first occurrence. NO_CARD when the trump is known or the hand is empty.
int pickTrumpCard(Hand hand, CardSymbols trump);
// Cannot follow with the trump known: the lowest trump, else the lowest card.
int pickHukumCard(Hand hand, CardSymbols trump);

} // namespace mindi::computer
