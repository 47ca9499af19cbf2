// Every random draw of a table, and the order in which a table makes them. A table owns one
// generator (std::mt19937), seeded once and never reseeded between its games; a seed then
// deals and plays the same games on the full table and in the core-only simulator, so both
// must draw exactly this sequence and nothing else.
//
// THE DRAW ORDER, per game, offline (the local player's seat played by the person, or by the
// computer when its turn runs out; the other three by computer players):
//
//   1. The shuffle, at the start of the game before the first pick card is taken
//      (shuffleDeck): the four pick positions, uniformInt(0, 52) again until four distinct
//      values are kept; then the permutation, uniformInt(0, 52) again until all 52 values
//      have been kept once, in the order kept.
//   2. Then turn by turn, in the order the turns come, only for turns that are begun (the
//      end-of-game checks before a turn come first; a decided game draws nothing more):
//      a. a turn of a seat a computer player holds (offline every seat but the person's):
//         the think delay as the turn begins (drawThinkDelay), one draw: uniformInt(1, 2)
//         offline (always 1, still one generator output), uniformInt(1, 5) at any other kind
//         of table;
//      b. a turn of the person's seat draws nothing, whether the person taps or the turn
//         runs out and the computer plays for it;
//      c. hide mode, the first turn of the first player, after its think delay when it has
//         one: the hidden card (drawHiddenCardIndex): one raw generator output seeds a fresh
//         std::mt19937, which draws uniformInt(0, min(hand size, 13)), an index into the
//         first player's hand in the order dealt; the fresh generator is then dropped.
//      A reveal of the hidden card, a trick's collection, the second half of a turn after a
//      reveal and the computer's card choices draw nothing.
//   3. Nothing between the result of a game and the next game's shuffle.
//
// uniformInt (cards/CardRandom.h) rejects and redraws outputs above the last multiple of the
// range, so one draw is one generator output except, very rarely, a few.
#pragma once

#include "cards/CardRandom.h"
#include "cards/Constants.h"
#include "engine/Result.h"
#include "rules/Table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace mindi::rules {

// The deck list's own order, which the shuffle's positions index: suits c, s, h, d, each from
// the two to the ace ("2,c, 0" first, "a,d, 0" last).
constexpr CardId deckListCard(int position)
{
    constexpr CardSymbols suits[] = {CardSymbols::Club, CardSymbols::Spade, CardSymbols::Heart, CardSymbols::Diamond};
    return cardId(suits[position / 13], static_cast<FaceCards>(position % 13 + 2));
}

// The shuffled dealing order: 56 positions into the fresh 52-card deck list (four pick cards,
// then the permutation), as the deck's shuffleIndices draws them.
using DealOrder = std::array<std::uint8_t, 56>;

namespace detail {
// uniformInt(rng, 0, N) for a 32-bit generator, with the division by a constant.
template <std::uint32_t N, typename Rng>
inline std::uint32_t below(Rng& rng)
{
    static_assert(Rng::min() == 0 && Rng::max() == 0xFFFFFFFFu);
    constexpr std::uint64_t span = 0xFFFFFFFFull;
    constexpr std::uint64_t rest = (span % N + 1) % N;
    constexpr std::uint64_t lastAccepted = span - rest;
    std::uint64_t x;
    do {
        x = static_cast<std::uint32_t>(rng());
    } while (x > lastAccepted);
    return static_cast<std::uint32_t>(x % N);
}
} // namespace detail

template <typename Rng>
DealOrder shuffleDeck(Rng& rng)
{
    DealOrder out{};
    int n = 0;
    while (n < 4) {
        auto pick = static_cast<std::uint8_t>(detail::below<52>(rng));
        bool seen = false;
        for (int i = 0; i < n; ++i)
            seen = seen || out[static_cast<std::size_t>(i)] == pick;
        if (!seen)
            out[static_cast<std::size_t>(n++)] = pick;
    }
    // Every draw is written at the next free place, and the place taken only when the value is
    // new: no branch on whether it was.
    std::uint64_t kept = 0;
    for (int count = 0; count < 52;) {
        const auto v = detail::below<52>(rng);
        const std::uint64_t bit = std::uint64_t{1} << v;
        out[static_cast<std::size_t>(4 + count)] = static_cast<std::uint8_t>(v);
        count += (kept & bit) == 0;
        kept |= bit;
    }
    return out;
}

// The cards an order deals (entry j is the deck list's card at order[j]).
inline DealtCards dealtCards(const DealOrder& order)
{
    DealtCards cards{};
    for (std::size_t j = 0; j < order.size(); ++j)
        cards[j] = deckListCard(order[j] % 52);
    return cards;
}

// Outside input: a dealing order as it travels (56 positions into the fresh deck list, four
// distinct pick positions, then every position once), or the table deck's list of 56 card
// codes after the shuffle. Anything else is refused with the reason.
Result<DealtCards> readDealOrder(std::span<const int> order);
Result<DealtCards> readDeckList(const std::vector<std::string>& codes);

// Kinds of table, as the table settings number them.
inline constexpr int OFFLINE_TABLE = Constants::OFFLINE;

// Seconds a computer player thinks before its card: 1 offline, 1 to 4 elsewhere.
template <typename Rng>
int drawThinkDelay(Rng& rng, int tableType)
{
    if (tableType != OFFLINE_TABLE)
        return uniformInt(rng, 1, 5);
    return uniformInt(rng, 1, 2);
}

// The first output of std::mt19937(seed), without building the generator's whole state: it
// needs the state words 0, 1 and 397 only.
std::uint32_t firstMt19937Output(std::uint32_t seed);

// The index into the first player's hand (in the order dealt) of the card it hides.
template <typename Rng>
int drawHiddenCardIndex(Rng& rng, int handSize)
{
    const auto seed = static_cast<std::uint32_t>(rng());
    const auto n = static_cast<std::uint64_t>(std::min(handSize, HAND_SIZE));
    assert(n > 0);
    // uniformInt(fresh, 0, n): accepted unless above the last whole multiple of n.
    constexpr std::uint64_t span = 0xFFFFFFFFull;
    const std::uint64_t lastAccepted = span - (span % n + 1) % n;
    const std::uint64_t x = firstMt19937Output(seed);
    if (x <= lastAccepted)
        return static_cast<int>(x % n);
    std::mt19937 fresh(seed); // a rejected first draw: very rare, the whole generator then
    return uniformInt(fresh, 0, static_cast<int>(n));
}

} // namespace mindi::rules
