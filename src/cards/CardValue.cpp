/*
 * Converts cards between CardValue and the two text forms, card code and card name. Reading a name
 * goes through the code: the initial is checked, the name is rewritten as a code, and
 * parseCardCode does the rest. Failures come back as a Result with a message that quotes the
 * input, while an unreadable deck copy simply becomes 0. The functions keep no state between
 * calls.
 */
#include "cards/CardValue.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace mindi {

namespace {

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool readInt(std::string_view s, int& out)
{
    // from_chars does not skip blanks, and the third piece of "10,h, 0" is " 0".
    s = trimBlanks(s);
    if (s.empty())
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be used up: "10x" fails, though out already holds 10 by then.
    return ec == std::errc() && end == s.data() + s.size();
}

// Returns at least one piece, even for empty text, so pieces[0] can be read unchecked. The pieces
// are views into the caller's text and must not outlive it.
std::vector<std::string_view> splitAtCommas(std::string_view s)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        auto comma = s.find(',');
        pieces.push_back(s.substr(0, comma));
        if (comma == std::string_view::npos)
            return pieces;
        s.remove_prefix(comma + 1);
    }
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

} // namespace

char suitInitial(CardSymbols s)
{
    switch (s) {
    case CardSymbols::Club: return 'C';
    case CardSymbols::Diamond: return 'D';
    case CardSymbols::Spade: return 'S';
    case CardSymbols::Heart: return 'H';
    case CardSymbols::None: break;
    }
    return 'N';
}

std::string_view suitLetter(CardSymbols s)
{
    switch (s) {
    case CardSymbols::Club: return "c";
    case CardSymbols::Diamond: return "d";
    case CardSymbols::Spade: return "s";
    case CardSymbols::Heart: return "h";
    case CardSymbols::None: break;
    }
    return "";
}

std::string_view faceCode(FaceCards f)
{
    static constexpr std::string_view numbers[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10"};
    switch (f) {
    case FaceCards::Jack: return "j";
    case FaceCards::Queen: return "q";
    case FaceCards::King: return "k";
    case FaceCards::Ace: return "a";
    case FaceCards::None: return "0";
    // Only Two to Ten get here: Two reads entry 0, Ten entry 8.
    default: return numbers[faceIndex(f) - 2];
    }
}

std::string cardName(const CardValue& card)
{
    // Uses the printed number, not the rank, so the ace of spades is "S1" and not "S14".
    return std::string(1, suitInitial(card.symbol)) + std::to_string(card.faceValue);
}

std::string cardCode(const CardValue& card)
{
    // A joker without a suit gives "0,, 0"; the empty middle piece keeps the deck copy third,
    // where parseCardCode looks for it.
    return std::string(faceCode(card.face)) + "," + std::string(suitLetter(card.symbol)) + ", " +
           std::to_string(card.deck);
}

Result<CardValue> parseCardCode(std::string_view code)
{
    // Later letters win: a code holding both "s" and "c" is a club.
    CardSymbols suit = CardSymbols::None;
    // The search is case-sensitive, so "10,H, 0" has no suit. The face letters j, q, k and a are
    // not suit letters and cannot disturb it.
    if (code.find('s') != std::string_view::npos)
        suit = CardSymbols::Spade;
    if (code.find('d') != std::string_view::npos)
        suit = CardSymbols::Diamond;
    if (code.find('h') != std::string_view::npos)
        suit = CardSymbols::Heart;
    if (code.find('c') != std::string_view::npos)
        suit = CardSymbols::Club;

    auto pieces = splitAtCommas(code);
    int deck = 0;
    // The reset matters, since a failed readInt may have left a partial number in deck.
    if (pieces.size() > 2 && !readInt(pieces[2], deck))
        deck = 0;

    std::string_view faceText = trimBlanks(pieces[0]);
    FaceCards face;
    if (faceText == "j" || faceText == "11")
        face = FaceCards::Jack;
    else if (faceText == "q" || faceText == "12")
        face = FaceCards::Queen;
    else if (faceText == "k" || faceText == "13")
        face = FaceCards::King;
    else if (faceText == "a" || faceText == "1")
        face = FaceCards::Ace;
    else if (faceText == "0")
        face = FaceCards::None;
    else {
        int number = 0;
        // 11 to 13, 1 and 0 were matched as text above, so just 2 to 10 remain. 14 is refused: the
        // ace is written "a" or "1".
        if (!readInt(faceText, number) || number < 2 || number > 10)
            return Error{"card code " + quoted(code) + ": face " + quoted(faceText) +
                         " is neither j, q, k, a nor a number from 0 to 13"};
        face = static_cast<FaceCards>(number);
    }
    return CardValue::of(suit, face, deck);
}

std::string cardCodeFromName(std::string_view name)
{
    if (name.empty())
        return {};
    // Lower case is what parseCardCode searches for. The cast keeps tolower defined for characters
    // with a negative char value.
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return std::string(name.substr(1)) + "," + letter + ", 0";
}

Result<CardValue> parseCardName(std::string_view name)
{
    if (name.empty())
        return Error{"card name is empty"};
    // parseCardCode would accept an unknown letter as "no suit", so "X10" has to be stopped here.
    switch (std::toupper(static_cast<unsigned char>(name[0]))) {
    case 'C':
    case 'D':
    case 'S':
    case 'H':
    case 'N': break;
    default: return Error{"card name " + quoted(name) + ": " + quoted(name.substr(0, 1)) + " is not a suit initial"};
    }
    auto card = parseCardCode(cardCodeFromName(name));
    // The initial has passed by now, so the face is the one thing that can have failed.
    if (!card)
        return Error{"card name " + quoted(name) + ": face " + quoted(name.substr(1)) + " is not a face value"};
    return card;
}

} // namespace mindi
