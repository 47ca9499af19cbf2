// Names shared by the card code and the table: suits, faces, kinds of table and the names
// that computer players take when they sit at an online table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mindi {

enum class CardSymbols : std::int32_t {
    Club = 0,
    Diamond = 1,
    Spade = 2,
    Heart = 3,
    None = 4,
};

enum class FaceCards : std::int32_t {
    Two = 2,
    Three = 3,
    Four = 4,
    Five = 5,
    Six = 6,
    Seven = 7,
    Eight = 8,
    Nine = 9,
    Ten = 10,
    Jack = 11,
    Queen = 12,
    King = 13,
    Ace = 14,
    None = 15,
};

struct Constants {
    using CardSymbols = mindi::CardSymbols;
    using FaceCards = mindi::FaceCards;

    // Kinds of table.
    static constexpr int OFFLINE = 0;
    static constexpr int MULTIPLAYER = 1;
    static constexpr int FAKE_MULTIPLAYER = 2;
    static constexpr int PRIVATE_TABLE = 3;

    // Computer players posing as people online, by picture number.
    static constexpr std::array<std::string_view, 21> PROFILE_TO_NAME_MAP{
        "Adele", "Chloe", "Grace", "Nora", "Meryl", "Naomi", "Mia",   "Sophia", "Jane",  "Zoey", "Leo",
        "Bill",  "Andre", "Pete",  "Rob",  "Brad",  "Kevin", "Jesse", "Mike",   "Henry", "Ian",
    };
};

// The four real suits in enumeration order (Club first).
inline constexpr std::array<CardSymbols, 4> ALL_SUITS{CardSymbols::Club, CardSymbols::Diamond, CardSymbols::Spade,
                                                      CardSymbols::Heart};

constexpr int suitIndex(CardSymbols s) { return static_cast<int>(s); }
constexpr int faceIndex(FaceCards f) { return static_cast<int>(f); }

} // namespace mindi
