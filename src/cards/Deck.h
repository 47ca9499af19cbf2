// The table's deck: the list of card codes in dealing order, its shuffle, and the factory of
// card nodes. A game takes the first four codes as pick cards and the next 52 as the deal.
//
// The shuffle draws from a generator the caller owns, so one seed replays the whole deal.
// The deck-list functions below the class work without nodes, for the simulator and tests.
#pragma once

#include "cards/Card.h"
#include "cards/CardRandom.h"
#include "cards/CardTemplate.h"
#include "engine/Node.h"
#include "engine/Result.h"

#include <array>
#include <string>
#include <vector>

namespace mindi {

// Suit letters and face codes in deck order.
inline constexpr std::array<const char*, 4> DECK_SUIT_LETTERS{"c", "s", "h", "d"};
inline constexpr std::array<const char*, 13> DECK_FACE_CODES{"2", "3",  "4", "5", "6", "7", "8",
                                                             "9", "10", "j", "q", "k", "a"};

// Codes of `numDecks` fresh copies in deck order: "2,c, 0" ... "a,c, 0", "2,s, 0" ... "a,d, 0".
std::vector<std::string> freshDeckCodes(int numDecks = 1);

// The dealing order for a deck list of n entries: four distinct positions out of 52 (the pick
// cards, redrawn on a repeat), then a permutation of 0 .. n-1 built by drawing from [0, n) and
// keeping each value not kept before. n + 4 entries in all.
template <typename Rng>
std::vector<int> shuffleIndices(std::size_t n, Rng& rng)
{
    std::vector<int> out;
    out.reserve(n + 4);
    while (out.size() < 4) {
        int pick = uniformInt(rng, 0, 52);
        bool seen = false;
        for (int v : out)
            seen = seen || v == pick;
        if (!seen)
            out.push_back(pick);
    }
    std::vector<bool> kept(n, false);
    for (std::size_t count = 0; count < n;) {
        int v = uniformInt(rng, 0, static_cast<int>(n));
        if (!kept[v]) {
            kept[v] = true;
            out.push_back(v);
            ++count;
        }
    }
    return out;
}

// The list whose entry j is old[order[j]]; fails, leaving `list` alone, on an index outside it.
Result<void> reorderDeck(std::vector<std::string>& list, const std::vector<int>& order);

class Deck : public Component {
public:
    Deck();

    std::vector<CardTemplate> mCardTemplates;
    int CARD_THEME = 0;
    int NUM_OF_DECK = 1;
    std::vector<std::string> mCardFaceValues{DECK_FACE_CODES.begin(), DECK_FACE_CODES.end()};
    std::vector<std::string> mCardSymbols{DECK_SUIT_LETTERS.begin(), DECK_SUIT_LETTERS.end()};
    std::vector<std::string> mDeck;
    int mDeckTopPtr = 0;

    // Artwork: asset paths of the large suit pictures, court portraits, corner rank glyphs
    // (index 0 ace, 1..9 the faces 2..10, 10 jack, 11 queen, 12 king) and the joker.
    std::string mHeart = CardArt::SUIT_HEART;
    std::string mDiamond = CardArt::SUIT_DIAMOND;
    std::string mSpade = CardArt::SUIT_SPADE;
    std::string mClub = CardArt::SUIT_CLUB;
    std::string mJackB = CardArt::COURT_J;
    std::string mQueenB = CardArt::COURT_Q;
    std::string mKingB = CardArt::COURT_K;
    std::array<std::string, 13> mA2KSprite;
    std::string mJoker = CardArt::JOKER;
    std::string mJokerTop = CardArt::JOKER;

    // Rebuilds mDeck in deck order and puts the top back to 0.
    void createDeck();
    // The shuffled dealing order for `inputList` (its length decides n).
    template <typename Rng>
    std::vector<int> shuffleIndices(const std::vector<std::string>& inputList, Rng& rng) const
    {
        return mindi::shuffleIndices(inputList.size(), rng);
    }
    // Reorders mDeck by the list (entry j := old entry inList[j]); the top stays where it is.
    Result<void> updateDeck(const std::vector<int>& inList);

    // A new card node with the values of the code at the top, which then advances; null when
    // the deck is exhausted. The node goes under `parent`, or under the deck's node.
    Node* getCard(Node* parent = nullptr);
    // A new card node from the current template, without values.
    Node& getEmptyCard(Node* parent = nullptr);
    // Attaches (or reuses) the node's Card and gives it the code's values, artwork and name,
    // face showing. Null, with the node untouched, when the code cannot be read.
    Card* setCardValues(Node& cardObj, std::string_view cardType);
    // The card a card name stands for, built on the next card taken with getCard(). Null when
    // the deck is exhausted or the name cannot be read (then no position is used).
    Node* getCardFromName(std::string_view cardString, Node* parent = nullptr);

    void turnFaceDown(Node& cardObj);
    void turnFaceUp(Node& cardObj);
    void destroyDeck();

    // The large picture of a suit (the trump sign uses it); empty for no suit.
    const std::string& suitPicture(CardSymbols suit) const;
    // mA2KSprite index of a face; -1 for the joker.
    static int rankGlyphIndex(FaceCards face);

protected:
    void start() override;

private:
    Node& instantiate(Node* parent);
    void applyArtwork(Node& cardObj, const CardValue& card) const;
};

} // namespace mindi
