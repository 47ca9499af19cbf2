/*
 * Plays one game from shuffle to outcome, with the computer's choice for each seat, on a single
 * Table and generator. Each pass of the loop either collects a full trick or applies one action,
 * until the table says the game is over. The log only records: play and draws are the same with or
 * without it.
 */
#include "rules/Game.h"

#include "rules/Computer.h"

namespace mindi::rules {

template <typename Rng>
GameResult playComputerGame(Rng& rng, const SimTable& sim, GameLog* log)
{
    const DealtCards dealt = dealtCards(shuffleDeck(rng));
    Table t = Table::deal(dealt, sim.rules);
    if (log) {
        log->mode = sim.rules.mode;
        log->dealt = dealt;
        log->firstSeat = t.firstSeat();
        log->hider = -1;
        log->hiddenCard = NO_CARD_ID;
        log->revealTrick = -1;
        log->revealSeat = -1;
        log->trickCount = 0;
    }
    bool newTurn = true;
    TrickLog open{};
    while (!t.isOver()) {
        if (t.canCollect()) {
            // Read before the collection is applied, so the log gets the trump as the trick's last
            // card left it.
            const CardSymbols trump = t.trump();
            ApplyResult r = t.apply(Action::collect());
            assert(r.ok());
            if (log) {
                open.trumpAfter = trump;
                open.winner = r.events()[0].seat;
                open.mindis = r.events()[0].mindis;
                log->tricks[static_cast<std::size_t>(log->trickCount++)] = open;
            }
            newTurn = true;
            continue;
        }
        const int seat = t.turn();
        // Hiding or revealing leaves newTurn false, so the action that follows in the same turn
        // draws no second delay. The drawn value is dropped; only the generator's advance matters.
        if (newTurn) {
            // The think delay of a computer player's turn; the person's seat has none.
            if (seat != sim.rules.personSeat)
                drawThinkDelay(rng, sim.tableType);
            newTurn = false;
        }
        Action a = computerAction(t, seat, rng);
        a.byComputer = true;
        // Taken before apply, while the trick size is still the place the new card will get.
        const int slot = t.trickSize();
        ApplyResult r = t.apply(a);
        assert(r.ok());
        (void)r;
        if (a.kind == ActionKind::PlayCard) {
            open.seats[static_cast<std::size_t>(slot)] = static_cast<std::int8_t>(seat);
            open.cards[static_cast<std::size_t>(slot)] = a.card;
            newTurn = true;
        } else if (a.kind == ActionKind::HideCard && log) {
            log->hider = seat;
            log->hiddenCard = a.card;
        } else if (a.kind == ActionKind::RevealHidden && log) {
            // trickCount counts collected tricks, so it is also the 0-based number of the trick in
            // progress.
            log->revealTrick = log->trickCount;
            log->revealSeat = seat;
        }
    }
    if (log) {
        log->scores = t.scores();
        log->outcome = t.outcome();
    }
    return GameResult{t.outcome(), t.scores()};
}

// The template's body is visible only here, so another generator type needs its own instantiation.
template GameResult playComputerGame(std::mt19937&, const SimTable&, GameLog*);
template GameResult playComputerGame(Mt19937&, const SimTable&, GameLog*);

} // namespace mindi::rules
