/*
 * Chooses cards by scanning the hand with lowestWhere or highestWhere under a suit filter; the
 * remaining functions decide which filter applies. pickBestProbableCard is the way in for both
 * leading and following. NO_CARD from following means that the hand lacks the led suit, the case
 * pickTrumpCard and pickHukumCard cover for an unknown and a known trump.
 */
#include "table/ComputerPlayer.h"

#include <array>

namespace mindi::computer {

namespace {

// Index of the extreme rank among the cards that pass `keep`; the first in hand order wins ties.
template <typename Keep>
int lowestWhere(Hand hand, Keep keep)
{
    int best = NO_CARD;
    for (int i = 0; i < static_cast<int>(hand.size()); ++i)
        if (keep(hand[i]) && (best == NO_CARD || hand[i].rank < hand[best].rank))
            best = i;
    return best;
}

template <typename Keep>
int highestWhere(Hand hand, Keep keep)
{
    int best = NO_CARD;
    for (int i = 0; i < static_cast<int>(hand.size()); ++i)
        if (keep(hand[i]) && (best == NO_CARD || hand[i].rank > hand[best].rank))
            best = i;
    return best;
}

constexpr auto ANY = [](const CardValue&) { return true; };

} // namespace

int getLowestCard(Hand hand) { return lowestWhere(hand, ANY); }

int getHighestCard(Hand hand, CardSymbols trump)
{
    if (trump == CardSymbols::None)
        return highestWhere(hand, ANY);
    auto offTrump = [trump](const CardValue& c) { return c.symbol != trump; };
    int high = highestWhere(hand, offTrump);
    // Reached with only trumps left or with an empty hand; for the empty hand this scan gives
    // NO_CARD as well.
    if (high == NO_CARD)
        return lowestWhere(hand, [trump](const CardValue& c) { return c.symbol == trump; });
    // A ten is never led as the high card.
    if (hand[high].isMindi())
        return lowestWhere(hand, offTrump);
    return high;
}

int pickLeadingCard(Hand hand, CardSymbols trump)
{
    int high = getHighestCard(hand, trump);
    if (high == NO_CARD)
        return NO_CARD;
    // The fallback looks at the whole hand, trumps included: with an off-trump 9 and a trump 3,
    // the high card is the 9, which is not above 10, so the trump 3 is led.
    return hand[high].rank > 10 ? high : getLowestCard(hand);
}

int pickFollowingCard(Hand hand, Trick trick)
{
    if (trick.empty())
        return NO_CARD;
    CardSymbols led = trick[0].symbol;
    for (const CardValue& c : hand)
        if (c.symbol == led)
            return getLeadingCardsFollower(hand, trick);
    return NO_CARD;
}

int getLeadingCardsFollower(Hand hand, Trick trick)
{
    // Needs a non-empty trick because it reads the first card; pickFollowingCard checks that
    // before it calls.
    CardSymbols led = trick[0].symbol;
    auto ofLed = [led](const CardValue& c) { return c.symbol == led; };
    int high = highestWhere(hand, ofLed);
    if (high == NO_CARD)
        return NO_CARD;
    int low = lowestWhere(hand, ofLed);

    // With a ten on the table, 13 and 5 of the led suit play the 13, while 9 and 5 play the 5.
    bool tenOnTable = false;
    bool allLow = true;
    for (const CardValue& c : trick) {
        tenOnTable = tenOnTable || c.isMindi();
        allLow = allLow && c.rank < 10;
    }
    // Try to win a mindi that is on the table.
    if (tenOnTable)
        return hand[high].rank > 10 ? high : low;
    // As the last player, drop its own mindi onto a trick of low cards.
    if (trick.size() == 3 && allLow) {
        int ten = highestWhere(hand, [led](const CardValue& c) { return c.symbol == led && c.isMindi(); });
        if (ten != NO_CARD)
            return ten;
    }
    return low;
}

int pickBestProbableCard(Hand hand, Trick trick, CardSymbols trump)
{
    return trick.empty() ? pickLeadingCard(hand, trump) : pickFollowingCard(hand, trick);
}

int pickTrumpCard(Hand hand, CardSymbols trump)
{
    if (trump != CardSymbols::None || hand.empty())
        return NO_CARD;
    // The suit that first occurs last in the hand.
    std::array<bool, 5> seen{};
    // For spades 9, hearts 13, spades 4, hearts 6 the suits first appear as spades, then hearts,
    // so hearts is chosen and the answer is index 3, the hearts 6.
    CardSymbols last = CardSymbols::None;
    for (const CardValue& c : hand) {
        int s = suitIndex(c.symbol);
        if (!seen[s]) {
            seen[s] = true;
            last = c.symbol;
        }
    }
    return lowestWhere(hand, [last](const CardValue& c) { return c.symbol == last; });
}

int pickHukumCard(Hand hand, CardSymbols trump)
{
    if (trump != CardSymbols::None) {
        int lowTrump = lowestWhere(hand, [trump](const CardValue& c) { return c.symbol == trump; });
        if (lowTrump != NO_CARD)
            return lowTrump;
    }
    return getLowestCard(hand);
}

} // namespace mindi::computer
