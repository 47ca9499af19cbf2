/*
 * Runs one Mindi game as a value that changes only through apply(). deal() builds the starting
 * table, and each later step passes through check(), which reads phase, turn and hands and changes
 * nothing, before apply() moves cards and reports events. legalActions() and check() share
 * mustReveal() and playableMask(), so the moves offered and the moves accepted rest on the same
 * rules. Plays fill the trick until four cards lie; collecting it scores the trick, then either
 * ends the game or gives the winner the lead. fromParts() and parts() carry the same state out and
 * back in without passing through the rules.
 */
#include "rules/Table.h"

namespace mindi::rules {

namespace {

// Play order wraps round the table: after seat 3 comes seat 0.
constexpr int next(int seat) { return (seat + 1) % NUM_SEATS; }

} // namespace

const char* gameEndName(GameEnd e)
{
    switch (e) {
    case GameEnd::None: return "none";
    case GameEnd::AfterThirteen: return "afterThirteen";
    case GameEnd::MindiCot: return "mindiCot";
    case GameEnd::ByMindis: return "byMindis";
    case GameEnd::ByTricks: return "byTricks";
    }
    // Reached only by a value that is none of the enumerators, since each of them returns above.
    return "?";
}

const char* ruleErrorName(RuleError e)
{
    switch (e) {
    case RuleError::None: return "none";
    case RuleError::GameIsOver: return "the game is over";
    case RuleError::WrongPhase: return "not now";
    case RuleError::NoSuchSeat: return "no such seat";
    case RuleError::NotYourTurn: return "not this seat's turn";
    case RuleError::NoSuchCard: return "no such card";
    case RuleError::CardNotHeld: return "card not held";
    case RuleError::SuitNotFollowed: return "suit not followed";
    case RuleError::TrumpNotPlayed: return "a trump must be played";
    case RuleError::MustRevealHiddenCard: return "the hidden card must be revealed first";
    case RuleError::NothingToReveal: return "nothing to reveal";
    case RuleError::HiddenCardAlreadyChosen: return "the hidden card is already chosen";
    case RuleError::TrickNotComplete: return "the trick is not complete";
    case RuleError::TrickComplete: return "the trick waits to be collected";
    }
    return "?";
}

GameEnd endOfGameCheck(const Scores& s)
{
    // Tested first, so a thirteenth trick answers AfterThirteen even when it also brings a team
    // its fourth mindi.
    if (s.hands == NUM_TRICKS)
        return GameEnd::AfterThirteen;
    if (s.mindis[0] == NUM_MINDIS || s.mindis[1] == NUM_MINDIS)
        return GameEnd::MindiCot;
    // Both halves ask for three or more. A 4-0 split has already returned above, so only 3-1 and
    // 1-3 get here; 2-1 fails because one mindi is still out.
    if (s.mindis[0] + s.mindis[1] == NUM_MINDIS && (s.mindis[1] > 2 || s.mindis[0] >= 3))
        return GameEnd::ByMindis;
    // With mindis at 2-2 the tricks decide, and both comparisons mean seven or more. At 6-6 the
    // game goes on to the thirteenth trick.
    if (s.mindis[0] == 2 && s.mindis[1] == 2 && (s.tricks[0] > TRICKS_THRESHOLD - 1 || s.tricks[1] >= TRICKS_THRESHOLD))
        return GameEnd::ByTricks;
    return GameEnd::None;
}

int winningTeam(const Scores& s)
{
    // Mindis come first and tricks only break a tie: 3-1 in mindis wins with fewer tricks, while
    // 2-2 with tricks 7-4 goes to team 1. Full equality would fall to team 2, but thirteen tricks
    // cannot split evenly, so a finished game does not get there that way.
    if (s.mindis[0] > s.mindis[1] || (s.mindis[0] == s.mindis[1] && s.tricks[0] > s.tricks[1]))
        return 1;
    return 2;
}

bool Table::isValidDeal(const DealtCards& cards)
{
    std::uint64_t seen = 0;
    for (std::size_t j = 0; j < cards.size(); ++j) {
        // The range is tested before bitOf() is used, so the mask only ever receives cards of the
        // deck.
        if (cards[j] >= DECK_SIZE)
            return false;
        // The four pick cards may repeat each other or a card of the deal, so only the later
        // entries are tested for duplicates. As many distinct in-range cards as the deck holds
        // must be the whole deck, so no separate test for a missing card is needed.
        if (j >= 4) {
            if (seen & bitOf(cards[j]))
                return false;
            seen |= bitOf(cards[j]);
        }
    }
    return true;
}

Table Table::deal(const DealtCards& cards, const TableRules& rules)
{
    assert(isValidDeal(cards));
    Table t;
    t.mRules = rules;
    int best = 0;
    for (int s = 0; s < NUM_SEATS; ++s) {
        t.mPicks[static_cast<std::size_t>(s)] = cards[static_cast<std::size_t>(s)];
        // The earliest seat among equal faces: only a higher rank takes over.
        if (rankOf(cards[static_cast<std::size_t>(s)]) > rankOf(cards[static_cast<std::size_t>(best)]))
            best = s;
    }
    t.mFirstSeat = static_cast<std::int8_t>(best);
    // Cards go round one at a time, starting after the four picks: seat 1 receives entries 5, 9,
    // 13 and so on up to 53.
    for (int k = 0; k < DECK_SIZE; ++k)
        t.mHands[static_cast<std::size_t>(k % NUM_SEATS)].append(cards[static_cast<std::size_t>(4 + k)]);
    const bool hide = rules.mode == GameMode::Hide;
    for (int s = 0; s < NUM_SEATS; ++s)
        if (!(hide && s == best)) // the hider keeps its hand as dealt until it has hidden a card
            t.mHands[static_cast<std::size_t>(s)].sortBySuitOrder();
    t.mPhase = hide ? Phase::Hiding : Phase::Playing;
    // The first player is on turn in either mode; in hide mode that turn covers the hiding and
    // then the first lead.
    t.mTurn = static_cast<std::int8_t>(best);
    return t;
}

bool Table::mustReveal(int seat) const
{
    if (mRules.mode != GameMode::Hide || mPhase != Phase::Playing || mTrump != CardSymbols::None ||
        mHidden == NO_CARD_ID || seat != mTurn)
        return false;
    const Hand& h = mHands[static_cast<std::size_t>(seat)];
    // A seat that leads with cards in hand never has to reveal. The empty hand is the hider's
    // case: with one card hidden it runs out a trick before the others, and must get that card
    // back before it can play, even when leading.
    return h.empty() || (mTrickSize > 0 && !h.hasSuit(ledSuit()));
}

bool Table::trumpDuty(int seat) const
{
    if (mRules.mode != GameMode::Hide || mRevealSeat < 0 || mTrump == CardSymbols::None)
        return false;
    // The mark lasts until the trick is collected. If seat 3 revealed, seat 0 is bound as well
    // when the duty passes on; if the revealer played last, the next seat has already played and
    // nothing follows from it.
    return seat == mRevealSeat || (mRules.trumpDutyPassesOn && seat == next(mRevealSeat));
}

// Looks at neither turn nor phase, so callers check those first. Say hearts are led, spades are
// trump and the hand holds only clubs and spades: a seat under trump duty gets just the spades,
// another seat gets both suits.
std::uint64_t Table::playableMask(int seat) const
{
    const Hand& h = mHands[static_cast<std::size_t>(seat)];
    if (mTrickSize == 0)
        return h.mask();
    // Following suit goes before the trump duty. This matters when the hider reveals and the
    // returned card is of the led suit: it must then be played.
    std::uint64_t led = h.mask() & suitMask(ledSuit());
    if (led)
        return led;
    if (trumpDuty(seat)) {
        std::uint64_t trumps = h.mask() & suitMask(mTrump);
        if (trumps)
            return trumps;
    }
    return h.mask();
}

Actions Table::legalActions(int seat) const
{
    Actions out;
    // The range test is needed beside the turn test: mTurn is -1 when nobody is on turn, so a seat
    // of -1 would match it and index outside the hands.
    if (seat < 0 || seat >= NUM_SEATS || seat != mTurn)
        return out;
    const Hand& h = mHands[static_cast<std::size_t>(seat)];
    if (mPhase == Phase::Hiding) {
        for (CardId c : h)
            out.push(Action::hide(seat, c));
        return out;
    }
    if (mPhase != Phase::Playing)
        return out;
    // A pending reveal is the only action offered; the seat stays on turn and gets its plays on
    // the next call, worked out with the trump known.
    if (mustReveal(seat)) {
        out.push(Action::reveal(seat));
        return out;
    }
    std::uint64_t playable = playableMask(seat);
    for (CardId c : h)
        if (playable & bitOf(c))
            out.push(Action::play(seat, c));
    return out;
}

RuleError Table::check(const Action& a) const
{
    if (mPhase == Phase::GameOver)
        return RuleError::GameIsOver;
    // Answered before the seat test because Action::collect() carries seat -1, which would
    // otherwise be refused as NoSuchSeat.
    if (a.kind == ActionKind::CollectTrick)
        return mPhase == Phase::TrickComplete ? RuleError::None : RuleError::TrickNotComplete;
    if (a.seat < 0 || a.seat >= NUM_SEATS)
        return RuleError::NoSuchSeat;
    switch (a.kind) {
    case ActionKind::HideCard:
        if (mRules.mode != GameMode::Hide)
            return RuleError::WrongPhase;
        if (mPhase != Phase::Hiding)
            return RuleError::HiddenCardAlreadyChosen;
        if (a.seat != mTurn)
            return RuleError::NotYourTurn;
        return heldCardError(a.seat, a.card);
    case ActionKind::RevealHidden:
        if (RuleError e = playTurnError(a.seat); e != RuleError::None)
            return e;
        return mustReveal(a.seat) ? RuleError::None : RuleError::NothingToReveal;
    case ActionKind::PlayCard:
        if (RuleError e = playTurnError(a.seat); e != RuleError::None)
            return e;
        // Possession is tested before the reveal, so a hider with an empty hand who tries a card
        // gets CardNotHeld, not MustRevealHiddenCard.
        if (RuleError e = heldCardError(a.seat, a.card); e != RuleError::None)
            return e;
        if (mustReveal(a.seat))
            return RuleError::MustRevealHiddenCard;
        // The card is known to be held, so only two rules can have masked it out: the seat still
        // has the led suit, or it is under trump duty and has a trump.
        if (!(playableMask(a.seat) & bitOf(a.card)))
            return mHands[static_cast<std::size_t>(a.seat)].hasSuit(ledSuit()) ? RuleError::SuitNotFollowed
                                                                               : RuleError::TrumpNotPlayed;
        return RuleError::None;
    case ActionKind::CollectTrick: break;
    }
    return RuleError::None;
}

RuleError Table::playTurnError(int seat) const
{
    if (mPhase == Phase::TrickComplete)
        return RuleError::TrickComplete;
    if (mPhase != Phase::Playing)
        return RuleError::WrongPhase;
    return seat == mTurn ? RuleError::None : RuleError::NotYourTurn;
}

RuleError Table::heldCardError(int seat, CardId card) const
{
    if (card >= DECK_SIZE)
        return RuleError::NoSuchCard;
    return mHands[static_cast<std::size_t>(seat)].contains(card) ? RuleError::None : RuleError::CardNotHeld;
}

void Table::startTurn(int seat, Events& ev)
{
    mTurn = static_cast<std::int8_t>(seat);
    ev.push(Event{EventKind::TurnChanged, static_cast<std::int8_t>(seat)});
}

void Table::removePlayed(int seat, CardId card, bool byComputer)
{
    Hand& h = mHands[static_cast<std::size_t>(seat)];
    // With personSeat -1 no seat matches, so every hand goes back to suit order.
    if (seat == mRules.personSeat && !byComputer) {
        h.remove(card);
        h.sortByFirstOccurrence();
    } else {
        h.removeIntoSuitOrder(card);
    }
}

ApplyResult Table::apply(const Action& a)
{
    // The only refusal point: nothing has been modified yet, and no case below can fail halfway,
    // so a refused action leaves the table as it was.
    if (RuleError e = check(a); e != RuleError::None)
        return ApplyResult(e);
    ApplyResult result;
    Events& ev = result.events();
    const auto seat8 = a.seat;
    switch (a.kind) {
    case ActionKind::HideCard: {
        Hand& h = mHands[static_cast<std::size_t>(a.seat)];
        h.remove(a.card);
        if (a.seat == mRules.personSeat)
            h.sortByFirstOccurrence();
        // mTurn stays with the hider, who now leads the first trick, so no TurnChanged event is
        // sent.
        mHidden = a.card;
        mHider = seat8;
        mPhase = Phase::Playing;
        ev.push(Event{EventKind::CardHidden, seat8, a.card});
        break;
    }
    case ActionKind::RevealHidden: {
        // Two seats are involved: the card returns to the hider's hand, while the trump setter and
        // the reveal mark are the seat that asked. That seat remains on turn and still has to
        // play.
        Hand& h = mHands[static_cast<std::size_t>(mHider)];
        h.append(mHidden);
        if (mHider == mRules.personSeat)
            h.sortByFirstOccurrence();
        mTrump = suitOf(mHidden);
        mTrumpSource = TrumpSource::Revealed;
        mTrumpSetter = seat8;
        mRevealSeat = seat8;
        // Both events are built before mHidden and mHider are reset, because they carry those
        // values.
        ev.push(Event{EventKind::HiddenCardRevealed, mHider, mHidden, mTrump});
        ev.push(Event{EventKind::TrumpSet, seat8, NO_CARD_ID, mTrump, TrumpSource::Revealed});
        mHidden = NO_CARD_ID;
        mHider = -1;
        break;
    }
    case ActionKind::PlayCard: {
        removePlayed(a.seat, a.card, a.byComputer);
        // The size test keeps a lead from counting as off suit: ledSuit() answers None on an empty
        // trick, which differs from any real suit.
        const bool offSuit = mTrickSize > 0 && suitOf(a.card) != ledSuit();
        mTrick[static_cast<std::size_t>(mTrickSize)] = a.card;
        mTrickSeats[static_cast<std::size_t>(mTrickSize)] = seat8;
        ++mTrickSize;
        ev.push(Event{EventKind::CardPlayed, seat8, a.card, suitOf(a.card)});
        // The cutting card is itself a trump in this trick, so it can win it. Once a trump is set,
        // later off-suit cards leave it alone.
        if (offSuit && mTrump == CardSymbols::None) {
            mTrump = suitOf(a.card);
            mTrumpSource = TrumpSource::Cut;
            mTrumpSetter = seat8;
            ev.push(Event{EventKind::TrumpSet, seat8, a.card, mTrump, TrumpSource::Cut});
        }
        if (mTrickSize == NUM_SEATS) {
            mPhase = Phase::TrickComplete;
            mTurn = -1;
            ev.push(Event{EventKind::TrickCompleted});
        } else {
            startTurn(next(a.seat), ev);
        }
        break;
    }
    case ActionKind::CollectTrick: {
        // The highest trump, else the highest card of the led suit; earlier cards win ties.
        const CardSymbols led = ledSuit();
        // win starts at the lead, which is of the led suit by definition. For 5 of hearts, 9 of
        // hearts, 2 of spades, 8 of hearts with spades as trump, win becomes 1 and trumpWin 2, so
        // the spade takes it. Had seat 3 led, index 2 is seat 1, and the trick goes to team 2.
        int win = 0, trumpWin = -1, mindis = 0;
        for (int i = 0; i < NUM_SEATS; ++i) {
            CardId c = mTrick[static_cast<std::size_t>(i)];
            mindis += isMindi(c) ? 1 : 0;
            if (suitOf(c) == led && rankOf(c) > rankOf(mTrick[static_cast<std::size_t>(win)]))
                win = i;
            if (mTrump != CardSymbols::None && suitOf(c) == mTrump &&
                (trumpWin < 0 || rankOf(c) > rankOf(mTrick[static_cast<std::size_t>(trumpWin)])))
                trumpWin = i;
        }
        if (trumpWin >= 0)
            win = trumpWin;
        const int winner = mTrickSeats[static_cast<std::size_t>(win)];
        const int team = teamOf(winner) - 1;
        ++mScores.hands;
        mScores.tricks[static_cast<std::size_t>(team)] += 1;
        mScores.mindis[static_cast<std::size_t>(team)] += mindis;
        mTrickSize = 0;
        // The slots go back to their defaults because the defaulted comparison covers them too;
        // leftover cards would make equal positions compare unequal.
        mTrick.fill(NO_CARD_ID);
        mTrickSeats.fill(-1);
        // Ends the trump duty with its trick; otherwise the revealer would stay bound in later
        // ones.
        mRevealSeat = -1;
        ev.push(Event{EventKind::TrickWon, static_cast<std::int8_t>(winner), NO_CARD_ID, CardSymbols::None,
                      TrumpSource::Unknown, static_cast<std::int8_t>(mindis)});
        GameEnd end = endOfGameCheck(mScores);
        if (end != GameEnd::None) {
            mPhase = Phase::GameOver;
            mTurn = -1;
            mOutcome = Outcome{end, winningTeam(mScores)};
            ev.push(Event{EventKind::GameEnded});
        } else {
            mPhase = Phase::Playing;
            startTurn(winner, ev);
        }
        break;
    }
    }
    return result;
}

Table Table::fromParts(const Parts& p)
{
    Table t;
    t.mRules = p.rules;
    t.mHands = p.hands;
    t.mPicks = p.picks;
    t.mTrickSize = static_cast<std::int8_t>(p.trickSize);
    t.mTrick = p.trick;
    for (std::size_t i = 0; i < 4; ++i)
        t.mTrickSeats[i] = static_cast<std::int8_t>(p.trickSeats[i]);
    t.mScores = p.scores;
    t.mTrump = p.trump;
    t.mTrumpSource = p.trumpSource;
    t.mTrumpSetter = static_cast<std::int8_t>(p.trumpSetter);
    t.mHidden = p.hidden;
    t.mHider = static_cast<std::int8_t>(p.hider);
    t.mRevealSeat = static_cast<std::int8_t>(p.revealSeat);
    t.mFirstSeat = static_cast<std::int8_t>(p.firstSeat);
    t.mTurn = static_cast<std::int8_t>(p.turn);
    t.mPhase = p.phase;
    // The outcome is not among the parts but worked out again from the scores, so a finished table
    // needs scores that meet an end condition. In other phases it keeps its default.
    if (p.phase == Phase::GameOver)
        t.mOutcome = Outcome{endOfGameCheck(p.scores), winningTeam(p.scores)};
    return t;
}

Table::Parts Table::parts() const
{
    // Leaves out mOutcome, which fromParts() derives; a field added to the table has to be copied
    // in both functions to survive the round trip.
    Parts p;
    p.rules = mRules;
    p.hands = mHands;
    p.picks = mPicks;
    p.trickSize = mTrickSize;
    p.trick = mTrick;
    for (std::size_t i = 0; i < 4; ++i)
        p.trickSeats[i] = mTrickSeats[i];
    p.scores = mScores;
    p.trump = mTrump;
    p.trumpSource = mTrumpSource;
    p.trumpSetter = mTrumpSetter;
    p.hidden = mHidden;
    p.hider = mHider;
    p.revealSeat = mRevealSeat;
    p.firstSeat = mFirstSeat;
    p.turn = mTurn;
    p.phase = mPhase;
    return p;
}

} // namespace mindi::rules
