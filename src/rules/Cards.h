// Cards as the rules core keeps them: one byte per card of the single deck, and hands as a
// fixed array in hand order with a bit mask beside it. The hand order matters: the computer
// player takes the first of two cards of equal rank, so the core keeps each hand in exactly
// the order the table keeps it (see Table.h).
#pragma once

#include "cards/CardValue.h"
#include "cards/Constants.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace mindi::rules {

// 0..51: suit * 13 + (face - 2), suits in enumeration order (Club, Diamond, Spade, Heart);
// the same number as CardValue::ordinal().
using CardId = std::uint8_t;
inline constexpr CardId NO_CARD_ID = 0xFF;
inline constexpr int DECK_SIZE = 52;
inline constexpr int HAND_SIZE = 13;
inline constexpr int NUM_SEATS = 4;

constexpr CardId cardId(CardSymbols suit, FaceCards face)
{
    return static_cast<CardId>(suitIndex(suit) * 13 + faceIndex(face) - 2);
}
constexpr CardSymbols suitOf(CardId c) { return static_cast<CardSymbols>(c / 13); }
// Strength: two 2 ... ace 14.
constexpr int rankOf(CardId c) { return c % 13 + 2; }
constexpr FaceCards faceOf(CardId c) { return static_cast<FaceCards>(c % 13 + 2); }
constexpr bool isMindi(CardId c) { return rankOf(c) == 10; }
constexpr std::uint64_t bitOf(CardId c) { return std::uint64_t{1} << c; }
// Every card of one suit.
constexpr std::uint64_t suitMask(CardSymbols s)
{
    return s == CardSymbols::None ? 0 : std::uint64_t{0x1FFF} << (suitIndex(s) * 13);
}

inline CardValue valueOf(CardId c) { return CardValue::of(suitOf(c), faceOf(c)); }
// The card of a value of deck copy 0; none for the joker, no suit or another copy.
inline std::optional<CardId> idOf(const CardValue& v)
{
    int o = v.ordinal();
    if (o < 0 || v.deck != 0)
        return std::nullopt;
    return static_cast<CardId>(o);
}

// The card a card name ("H10", "S1") names; none for anything else.
inline std::optional<CardId> cardIdFromName(std::string_view name)
{
    auto v = parseCardName(name);
    return v ? idOf(*v) : std::nullopt;
}

// A hand in hand order; at most thirteen cards (the hider of hide mode holds twelve and gets
// its hidden card back).
class Hand {
public:
    int size() const { return mCount; }
    bool empty() const { return mCount == 0; }
    CardId operator[](int i) const
    {
        assert(i >= 0 && i < mCount);
        return mCards[static_cast<std::size_t>(i)];
    }
    std::span<const CardId> cards() const { return {mCards.data(), static_cast<std::size_t>(mCount)}; }
    const CardId* begin() const { return mCards.data(); }
    const CardId* end() const { return mCards.data() + mCount; }
    std::uint64_t mask() const { return mMask; }
    bool contains(CardId c) const { return c < DECK_SIZE && (mMask & bitOf(c)) != 0; }
    bool hasSuit(CardSymbols s) const { return (mMask & suitMask(s)) != 0; }
    int indexOf(CardId c) const;

    void append(CardId c);
    // Removes the card, keeping the others in order; false when it is not held.
    bool remove(CardId c);
    // Removes a held card and puts the rest in suit order.
    void removeIntoSuitOrder(CardId c)
    {
        assert(contains(c));
        mMask &= ~bitOf(c);
        --mCount;
        sortBySuitOrder();
    }
    void clear()
    {
        mCount = 0;
        mMask = 0;
    }
    // Suits in enumeration order, each from the lowest rank (the sort of every hand but the
    // person's).
    void sortBySuitOrder();
    // Suits in the order each first occurs, each from the lowest rank (the person's hand).
    void sortByFirstOccurrence();

    bool operator==(const Hand& o) const;

private:
    std::array<CardId, HAND_SIZE> mCards{};
    std::uint64_t mMask = 0;
    std::uint8_t mCount = 0;
};

} // namespace mindi::rules
