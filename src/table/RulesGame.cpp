/*
 * Plays one game in a single call: a shuffle, four pick cards that name the first seat, then
 * tricks until the score check reports an end. Two values carry over between tricks: the trump,
 * which starts as None and is set at most once, and the leader, which becomes the last winner. The
 * trump is held both in a local for the card pickers and in the Mindi rule that judges the trick,
 * so the two must change together.
 */
#include "table/RulesGame.h"

#include "cards/Deck.h"
#include "cards/Player.h"
#include "table/ComputerPlayer.h"

namespace mindi {

namespace {

constexpr int HIDE_MODE = 201;

const std::array<CardValue, 52>& freshDeck()
{
    // Deck order: clubs, spades, hearts, diamonds, each from the two to the ace.
    static const std::array<CardValue, 52> deck = [] {
        std::array<CardValue, 52> d{};
        constexpr CardSymbols suits[] = {CardSymbols::Club, CardSymbols::Spade, CardSymbols::Heart,
                                         CardSymbols::Diamond};
        // Slot s * 13 + f holds face f + 2: the ace of hearts (s = 2, f = 12) is d[38] with face
        // 14.
        for (int s = 0; s < 4; ++s)
            for (int f = 0; f < 13; ++f)
                d[s * 13 + f] = CardValue::of(suits[s], static_cast<FaceCards>(f + 2));
        return d;
    }();
    return deck;
}

} // namespace

RulesGameResult playRulesGame(std::mt19937& rng, int gameMode, const std::function<void(const RulesTrick&)>& onTrick)
{
    const auto& deck = freshDeck();
    std::vector<int> order = shuffleIndices(52, rng);

    RulesGameResult result;
    // First player: the highest pick card, the earliest seat among equal faces.
    int bestRank = -1, bestFace = 0;
    for (int i = 0; i < 4; ++i)
        if (deck[order[i]].rank > bestRank) {
            bestRank = deck[order[i]].rank;
            bestFace = deck[order[i]].faceValue;
        }
    // Faces are compared here, not ranks: if seats 1 and 3 both picked an ace, seat 1 starts even
    // when seat 3's ace ranks higher.
    for (int i = 0; i < 4; ++i)
        if (deck[order[i]].faceValue == bestFace) {
            result.firstSeat = i;
            break;
        }

    std::array<std::vector<CardValue>, 4> hands;
    for (auto& h : hands)
        h.reserve(14);
    for (int k = 0; k < 52; ++k)
        hands[k % 4].push_back(deck[order[4 + k]]);
    for (auto& h : hands)
        sortBySuitOrder(h);

    Mindi rule;
    rule.setTrumpSuite(CardSymbols::None);
    CardSymbols trump = CardSymbols::None;
    bool hide = gameMode == HIDE_MODE;
    CardValue hidden{};
    int hider = -1;
    if (hide) {
        auto& h = hands[result.firstSeat];
        int idx = uniformInt(rng, 0, static_cast<int>(h.size()));
        hidden = h[idx];
        hider = result.firstSeat;
        // Out of the hand, the hidden card can't be played until it is given back when the trump
        // is set.
        h.erase(h.begin() + idx);
    }

    int leader = result.firstSeat;
    RulesTrick trick;
    while (true) {
        for (int k = 0; k < 4; ++k) {
            int seat = (leader + k) % 4;
            auto& hand = hands[seat];
            // The trick object is reused, so only its first k cards belong to this trick; the rest
            // are left from the one before.
            std::span<const CardValue> played(trick.cards.data(), k);
            int idx = computer::pickBestProbableCard(hand, played, trump);
            if (idx == computer::NO_CARD && trump == CardSymbols::None) {
                if (hide) {
                    // The card goes back before pickHukumCard runs, so the hider can play it in
                    // this very turn.
                    trump = hidden.symbol;
                    hands[hider].push_back(hidden);
                    hider = -1;
                } else {
                    idx = computer::pickTrumpCard(hand, trump);
                    trump = hand[idx].symbol;
                }
                rule.setTrumpSuite(trump);
            }
            if (idx == computer::NO_CARD)
                idx = computer::pickHukumCard(hand, trump);
            trick.cards[k] = hand[idx];
            trick.seats[k] = seat;
            hand.erase(hand.begin() + idx);
            sortBySuitOrder(hand);
        }
        int mindis = 0;
        for (const CardValue& c : trick.cards)
            mindis += c.isMindi() ? 1 : 0;
        // The index is a place in playing order, not a seat: with leader 2 the seats are 2, 3, 0,
        // 1, so index 3 means seat 1, which scores for team 2.
        std::size_t w = rule.winningIndex(std::span<const CardValue>(trick.cards.data(), 4));
        trick.winnerSeat = trick.seats[w];
        trick.mindiCount = mindis;
        trick.trumpAfter = trump;
        result.scores.score(trick.winnerSeat % 2 == 0 ? 1 : 2, mindis);
        if (onTrick)
            onTrick(trick);
        leader = trick.winnerSeat;
        result.end = endOfGameCheck(result.scores);
        if (result.end != GameEnd::None)
            break;
    }
    result.trump = trump;
    result.winningTeam = winningTeam(result.scores);
    return result;
}

} // namespace mindi
