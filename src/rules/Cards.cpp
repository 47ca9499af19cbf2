/*
 * Keeps a hand's ordered array and its bit mask in step through adding, removing and sorting.
 * Membership is answered from the mask and order from the array; both sorts rebuild the array from
 * the mask.
 */
#include "rules/Cards.h"

namespace mindi::rules {

int Hand::indexOf(CardId c) const
{
    for (int i = 0; i < mCount; ++i)
        if (mCards[static_cast<std::size_t>(i)] == c)
            return i;
    return -1;
}

void Hand::append(CardId c)
{
    // The caller must ensure room, a valid id and no duplicate; a release build without asserts
    // checks none of this.
    assert(mCount < HAND_SIZE && c < DECK_SIZE && !contains(c));
    mCards[mCount++] = c;
    mMask |= bitOf(c);
}

bool Hand::remove(CardId c)
{
    // The mask test spares the search for a card not held.
    int i = contains(c) ? indexOf(c) : -1;
    if (i < 0)
        return false;
    // Closes the gap by shifting later cards down one, so their relative order survives.
    for (int j = i + 1; j < mCount; ++j)
        mCards[static_cast<std::size_t>(j - 1)] = mCards[static_cast<std::size_t>(j)];
    --mCount;
    mMask &= ~bitOf(c);
    return true;
}

void Hand::sortBySuitOrder()
{
    // Card ids already run suit by suit in enumeration order, each from the two up.
    std::uint64_t m = mMask;
    // Only the mask is read, which lets removeIntoSuitOrder clear a bit and leave the array stale
    // until this rebuild.
    int n = 0;
    while (m) {
        mCards[static_cast<std::size_t>(n++)] = static_cast<CardId>(__builtin_ctzll(m));
        // Clears the lowest set bit, so ids come out ascending: mask 0b1010 yields 1, then 3.
        m &= m - 1;
    }
}

// For example, H10, C3, H2 becomes H2, H10, C3: hearts occur first, then each suit rises.
void Hand::sortByFirstOccurrence()
{
    // The suit order must be collected before the second loop overwrites the array it is read
    // from.
    std::array<CardSymbols, 4> order{};
    int suits = 0;
    std::uint32_t seen = 0;
    for (int i = 0; i < mCount; ++i) {
        CardSymbols s = suitOf(mCards[static_cast<std::size_t>(i)]);
        if (!(seen & (1u << suitIndex(s)))) {
            seen |= 1u << suitIndex(s);
            order[static_cast<std::size_t>(suits++)] = s;
        }
    }
    int n = 0;
    for (int k = 0; k < suits; ++k) {
        std::uint64_t m = mMask & suitMask(order[static_cast<std::size_t>(k)]);
        while (m) {
            mCards[static_cast<std::size_t>(n++)] = static_cast<CardId>(__builtin_ctzll(m));
            m &= m - 1;
        }
    }
}

bool Hand::operator==(const Hand& o) const
{
    // Equal masks mean the same cards, but hands in different order still compare unequal below.
    if (mCount != o.mCount || mMask != o.mMask)
        return false;
    for (int i = 0; i < mCount; ++i)
        if (mCards[static_cast<std::size_t>(i)] != o.mCards[static_cast<std::size_t>(i)])
            return false;
    return true;
}

} // namespace mindi::rules
