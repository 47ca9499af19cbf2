// The identity of a card as a plain value: suit, face, deck copy and the three numbers the
// face table gives it. The trick rule, the orderings, the hand sorts and the simulator work
// on this type alone, so the rules run without any card node.
//
// Two text forms travel: the card code of the deck list ("10,h, 0": face code, comma, suit
// letter, comma, blank, deck copy) and the card name ("H10": suit initial and printed face
// number), which names card nodes and identifies cards in table messages.
#pragma once

#include "cards/Constants.h"
#include "engine/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mindi {

struct CardValue {
    CardSymbols symbol = CardSymbols::None;
    FaceCards face = FaceCards::None;
    int deck = 0;      // deck copy the card came from
    int value = 0;     // points
    int faceValue = 0; // printed number: ace 1, jack 11 ...
    int rank = 0;      // strength: two 2 ... ace 14

    // A card with the numbers of the face table.
    static constexpr CardValue of(CardSymbols suit, FaceCards face, int deck = 0);

    bool isMindi() const { return rank == 10; }
    // 0..51 for the real cards of one deck copy (suit * 13 + face - 2); -1 for the joker or no suit.
    constexpr int ordinal() const
    {
        if (symbol == CardSymbols::None || face == FaceCards::None)
            return -1;
        return suitIndex(symbol) * 13 + faceIndex(face) - 2;
    }

    constexpr bool operator==(const CardValue&) const = default;
};

struct FaceNumbers {
    int rank;
    int faceValue;
    int value;
};

// The face table: the joker (None) is -5 everywhere; the ace is rank 14, face value 1, value 10.
constexpr FaceNumbers faceNumbers(FaceCards face)
{
    int f = faceIndex(face);
    if (face == FaceCards::None)
        return {-5, -5, -5};
    if (face == FaceCards::Ace)
        return {14, 1, 10};
    if (f >= faceIndex(FaceCards::Jack))
        return {f, f, 10};
    return {f, f, f};
}

constexpr CardValue CardValue::of(CardSymbols suit, FaceCards face, int deck)
{
    FaceNumbers n = faceNumbers(face);
    return CardValue{suit, face, deck, n.value, n.faceValue, n.rank};
}

// "C", "D", "S", "H"; "N" for no suit.
char suitInitial(CardSymbols s);
// "c", "d", "s", "h" as used in card codes; empty for no suit.
std::string_view suitLetter(CardSymbols s);
// "2" ... "10", "j", "q", "k", "a"; "0" for the joker.
std::string_view faceCode(FaceCards f);

// "H10", "S1", "C13".
std::string cardName(const CardValue& card);
// "10,h, 0".
std::string cardCode(const CardValue& card);

// Reads a card code. The suit is the last of "s", "d", "h", "c" (searched in that order) found
// anywhere in the code, None when there is none; the deck copy is the third comma piece (blanks
// allowed, 0 when unreadable); the face is the first piece. Fails only on a face that is neither
// a face letter nor one of the numbers the face table knows.
Result<CardValue> parseCardCode(std::string_view code);

// Reads a card name: the suit initial (any letter case; N for no suit) and the face value,
// read as the code "<face>,<letter>, 0". Fails on an empty name, an unknown initial or face.
Result<CardValue> parseCardName(std::string_view name);
// The card code that a card name stands for ("H10" -> "10,h, 0"), without checking it.
std::string cardCodeFromName(std::string_view name);

} // namespace mindi
