/*
 * Turns dealing orders and card code lists from outside into DealtCards, and computes the first
 * number a freshly seeded std::mt19937 would give. Both readers check the count, convert entry by
 * entry and then share one last check of the whole deal. The first failure ends the reading and
 * comes back as an Error with its reason.
 */
#include "rules/Draws.h"

#include "cards/CardValue.h"

namespace mindi::rules {

std::uint32_t firstMt19937Output(std::uint32_t seed)
{
    // The seeding recurrence up to word 397, then the first twist and the tempering.
    std::uint32_t x = seed, w0 = seed, w1 = 0;
    for (std::uint32_t i = 1; i <= 397; ++i) {
        x = 1812433253u * (x ^ (x >> 30)) + i;
        if (i == 1)
            w1 = x;
    }
    // The twist joins the top bit of word 0 to the low 31 bits of word 1; x has reached word 397
    // by now.
    const std::uint32_t y = (w0 & 0x80000000u) | (w1 & 0x7FFFFFFFu);
    std::uint32_t z = x ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    z ^= z >> 11;
    z ^= (z << 7) & 0x9D2C5680u;
    z ^= (z << 15) & 0xEFC60000u;
    z ^= z >> 18;
    return z;
}

namespace {

Result<DealtCards> checked(const DealtCards& cards)
{
    // Picks 0 to 3 are compared pairwise with j below i, so equal picks at 0 and 2 are reported as
    // 1 and 3.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j)
            if (cards[static_cast<std::size_t>(i)] == cards[static_cast<std::size_t>(j)])
                return Error{"deal: pick cards " + std::to_string(j + 1) + " and " + std::to_string(i + 1) +
                             " are the same"};
    if (!Table::isValidDeal(cards))
        return Error{"deal: the last 52 cards are not the deck, each card once"};
    return cards;
}

} // namespace

Result<DealtCards> readDealOrder(std::span<const int> order)
{
    DealtCards cards{};
    if (order.size() != cards.size())
        return Error{"deal: " + std::to_string(order.size()) + " positions, not 56"};
    for (std::size_t j = 0; j < order.size(); ++j) {
        // Must come before deckListCard, which divides by 13 to index four suits: 51 gives suit 3,
        // but 52 would read past the array.
        if (order[j] < 0 || order[j] >= DECK_SIZE)
            return Error{"deal: position " + std::to_string(order[j]) + " is outside the deck"};
        cards[j] = deckListCard(order[j]);
    }
    return checked(cards);
}

Result<DealtCards> readDeckList(const std::vector<std::string>& codes)
{
    DealtCards cards{};
    if (codes.size() != cards.size())
        return Error{"deal: " + std::to_string(codes.size()) + " cards, not 56"};
    for (std::size_t j = 0; j < codes.size(); ++j) {
        auto v = parseCardCode(codes[j]);
        auto id = v ? idOf(*v) : std::nullopt;
        if (!id)
            return Error{"deal: \"" + codes[j] + "\" is not a card of the deck"};
        cards[j] = *id;
    }
    return checked(cards);
}

} // namespace mindi::rules
