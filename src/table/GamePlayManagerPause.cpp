// The local person's absences at an online table: the allowance for staying away, telling the
// room (so nobody waits for this client and another person becomes master), leaving when the
// absence was too long, and catching up on return with the master's snapshot of the table.
#include "table/GamePlayManager.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "protocol/TableEvents.h"
#include "protocol/TableTransport.h"
#include "rules/Cards.h"
#include "rules/Snapshot.h"
#include "table/TableHud.h"
#include "table/Timer.h"

#include <algorithm>
#include <cmath>

namespace mindi {

namespace {
void setShown(Node* n, bool on)
{
    if (n)
        n->setActive(on);
}

// FAKE_MULTIPLAYER is left out on purpose: a table that fell back to computer players runs on this
// device alone, so there is no room to inform, no allowance to keep and no snapshot to ask for.
bool onlineKind(int type) { return type == Constants::MULTIPLAYER || type == Constants::PRIVATE_TABLE; }
} // namespace

void GamePlayManager::handlePause(bool pause)
{
    Game::Log(std::string("handlePause: ") + (pause ? "true" : "false"));
    if (pause)
        handlePauseOfPlayer(true);
    else
        handleUnpause(false);
}

// Works out mBgTimeOut, the seconds this person may stay away, which handleUnpause later compares
// with the real absence. The pause time is stamped before the table kind is checked because
// handleUnpause reads it for every kind of table.
void GamePlayManager::handlePauseOfPlayer(bool /*pause*/)
{
    mPauseTime = context().clock().now();
    const int type = cfg().mTableType;
    if (!onlineKind(type))
        return;
    TableTransport* net = network();
    // This path returns before setPlayerState, so the room is not told that the person is away.
    // handleUnpause also skips its absence check while mSharing holds; if sharing has ended by
    // then, the 120 seconds apply.
    if (type == Constants::PRIVATE_TABLE && mSharing) {
        // Sharing the code: the share sheet may take a while, and nobody is waiting yet.
        mBgTimeOut = 120;
        if (net)
            net->setKeepAliveSeconds(120);
        return;
    }
    Game::Log("handlePauseOfPlayer: state " + std::string(table::gameStateName(gameState())));
    if (!mPlayers.empty()) {
        Player* local = localPlayer();
        Timer* t = timerOf(local);
        // 20 seconds is the default. On the local person's own turn the allowance is what remains
        // of the turn, less 3 once more than a second has run: with a wait time of 20 and 8
        // elapsed, 20 - 8 - 3 gives 9.
        mBgTimeOut = 20;
        if (local && mTurn == local && t) {
            const float run = t->elapsed();
            mBgTimeOut = Timer::waitTime() - run;
            if (run > 1)
                mBgTimeOut -= 3;
        }
        // Before the teams are picked the allowance is 10, whatever the turn gave. Later, a turn
        // that has nearly run out can make it negative, and that becomes 1.
        if (gameState() < GameState::TeamsPicked)
            mBgTimeOut = 10;
        else if (mBgTimeOut < 0)
            mBgTimeOut = 1;
        TableHud* h = hud();
        // A result on show overrides everything above. At a public table the allowance ends 3
        // seconds before the countdown does: 10 left gives 7, while 2 left gives -1, which the
        // next step raises to 2. A private table gets 60.
        if (h && h->resultShown())
            mBgTimeOut = type == Constants::MULTIPLAYER ? h->resultCountdown() - 3 : 60;
        if ((type == Constants::MULTIPLAYER && mBgTimeOut < 0) || (mBgTimeOut > 0 && mBgTimeOut < 1))
            mBgTimeOut = 2;
        if (net)
            net->setKeepAliveSeconds(mBgTimeOut);
        Game::Log("allowance " + std::to_string(mBgTimeOut) + ", table " + std::to_string(type));
        // Stopping the routine does not clear mDealing here. If that flag is still set on return,
        // a GameOn snapshot takes the rebuilding branch of onCurrentStateReceived and supplies the
        // cards the cut deal did not.
        if (mDealRoutine.running())
            sched().stop(mDealRoutine);
        // Must come before the possible disconnect below: handing over the master role and sending
        // the away message both need a live connection.
        setPlayerState(true);
        // The low values set above (1 and 2) end up here too. mDeliberateQuit is set before
        // disconnecting so that onDisconnectedFromPhoton stays silent about a disconnect this
        // client caused.
        if (mBgTimeOut <= 3 && net && net->isConnected()) {
            // Too short to come back in time: this client leaves at once.
            cfg().mDeliberateQuit = true;
            net->leaveRoomAndDisconnect();
        }
    } else {
        Game::Log("Players is NULL");
        // No seat exists yet, so -1 stands in for the player id.
        if (net && net->isConnected())
            net->send(msg::setPlayerAsAiRPC{-1, true});
    }
    // Relies on the declared order of the GameState values. stopAll also cancels a queued snapshot
    // request. mPicking has to be cleared with it, or requestCurrentState would go on rescheduling
    // itself every half second for a pick that can no longer finish.
    if (gameState() <= GameState::DealerDecided) {
        mDirector.stopAll();
        mPicking = false; // a pick cut short is read from the deck order when the deal comes
    }
}

// Tells the room that the local person is away or back, handing over the master role first when
// the master leaves. It does nothing offline or without a connection. With fewer than two seats,
// or no local seat, it sends -1 as the id and skips the handover.
void GamePlayManager::setPlayerState(bool isPaused)
{
    TableTransport* net = network();
    if (!net || !net->isConnected()) {
        Game::Log("setPlayerState: not connected");
        return;
    }
    if (!onlineKind(cfg().mTableType))
        return;
    Player* local = localPlayer();
    if (mPlayers.size() > 1 && local) {
        if (isPaused) {
            net->setPlayerProperty("reason", "switchtoai");
            const bool master = net->isMasterClient();
            Player* successor = nullptr;
            // The successor is the first seat in table order held by a person who is not local,
            // not played by the computer, not away and not already master. If there is none, this
            // client stays master even while paused.
            for (auto& p : mPlayers)
                if (p->mPhotonPlayer && p.get() != local && !p->mIsAI && !p->mPaused &&
                    p->mPhotonPlayer->actorNumber != net->masterActor()) {
                    successor = p.get();
                    break;
                }
            if (master && successor) {
                net->setMasterClient(successor->mPhotonPlayer->actorNumber);
                Game::Log("Set this player as AI and switched master client to " + successor->mName);
            } else if (master) {
                Game::Log("Not paused and nobody to switch as master");
            }
        } else {
            net->setPlayerProperty("reason", "");
        }
        net->send(msg::setPlayerAsAiRPC{local->mID, isPaused});
        return;
    }
    net->send(msg::setPlayerAsAiRPC{-1, isPaused});
}

// Records another client's report. The mPaused flag set here is what setPlayerState reads when it
// looks for a successor and what handleUnpause reads when it counts who is awake. An unknown id
// changes no seat, but the master check below still runs.
void GamePlayManager::onSetPlayerState(int playerId, bool state)
{
    if (mPlayers.empty())
        return;
    if (Player* p = playerById(playerId)) {
        p->mPaused = state;
        Game::Log("onSetPlayerState: " + p->mName + (state ? " is away" : " is back"));
    }
    TableTransport* net = network();
    RoomCounters* c = net ? net->counters() : nullptr;
    // With a single acknowledgement required and this client not master, it takes the role itself.
    // Some steps run only on the master, such as starting a computer player's first turn in choose
    // mode.
    if (c && c->getAcksRequired() == 1 && !net->isMasterClient())
        if (auto me = net->localIdentity())
            net->setMasterClient(me->actorNumber);
}

// Return from an absence: the room is told first, then the time away decides between leaving and
// catching up. Catching up means moving the turn timer on locally and asking for the master's
// snapshot, whose turn time later replaces that estimate.
void GamePlayManager::handleUnpause(bool /*pause*/)
{
    const double away = context().clock().now() - mPauseTime;
    const int type = cfg().mTableType;
    Game::Log("difference: " + std::to_string(away) + ", table " + std::to_string(type));
    setPlayerState(false);
    if (!onlineKind(type) || (type == Constants::PRIVATE_TABLE && mSharing))
        return;
    const GameState before = gameState();
    TableTransport* net = network();
    // Reaching the allowance exactly already counts as too long: with 9 allowed, 8.9 seconds away
    // stays and 9 leaves. mDeliberateQuit is set before leaving so that a disconnect by this
    // client does not bring up a second message.
    if (away >= mBgTimeOut) {
        Game::Log("Background time is more than mBGTImeoUT");
        stopAllTimers();
        cfg().mDeliberateQuit = true;
        onContinueToMainMenu();
        const std::string title = Game::GetLocTxt(LKeys::LEFTTABLE);
        const std::string text = Game::GetLocTxt(LKeys::DROPPEDFROMTABLE);
        noteDialog(title, text);
        DialogBox::Show(title, text, Game::GetLocTxt(LKeys::OK), [this](bool, bool) {
            onContinueToMainMenu();
            quitGame();
        });
        return;
    }
    if (cfg().mDeliberateQuit || !net || !net->isConnected())
        return;
    if (before == GameState::GameOn)
        advanceTurnTimer(away);
    if (type == Constants::PRIVATE_TABLE) {
        // No snapshot is requested during a rematch or after a refused one.
        if (!mRematchRejectedShown && !mRematch)
            requestCurrentGameState();
        int awake = 0;
        for (auto& p : mPlayers)
            awake += (!p->mPaused && !p->mIsAI) ? 1 : 0;
        // Seats held by people who are not away are counted, less the paused players the room
        // counters know of. Two awake with one counted as paused leaves 1, so this client becomes
        // master. The request queued above then returns without sending, provided the role has
        // changed by the time it runs.
        if (awake >= 1) {
            RoomCounters* c = net->counters();
            const int left = awake - (c ? c->mNumOfPausedPlayers : 0);
            Game::Log("awake: " + std::to_string(left));
            if (left <= 1)
                if (auto me = net->localIdentity()) {
                    Game::Log("Calling set master client for this player");
                    net->setMasterClient(me->actorNumber);
                    mRequesting = false;
                }
        }
        return;
    }
    // The result countdown is moved on by the time away and rounded down: 12 left after 4.3
    // seconds away gives 7. requestCurrentGameState then returns at once if the table is still
    // showing results.
    if (before == GameState::Results)
        if (TableHud* h = hud())
            h->setResultCountdown(std::floor(h->resultCountdown() - static_cast<float>(away)));
    requestCurrentGameState();
}

// Restarts the turn timer as if it had run during the absence: 6 seconds elapsed plus 5 away
// starts it at 11. The elapsed time is read before the timers are stopped.
void GamePlayManager::advanceTurnTimer(double away)
{
    if (!mTurn)
        return;
    Timer* t = timerOf(mTurn);
    const float run = static_cast<float>(away) + (t ? t->elapsed() : 0);
    Game::Log("timer.totalSecs:: " + std::to_string(t ? t->elapsed() : 0) + ", elapsedTime: " + std::to_string(away));
    stopAllTimers();
    startTimer(mTurn->mID, run);
}

void GamePlayManager::requestCurrentGameState()
{
    const GameState p = gameState();
    if (p == GameState::Results)
        return;
    TableTransport* net = network();
    double d = 0;
    if (mNumOfHands <= 0) {
        if (!(hud() && hud()->resultShown()))
            showProgress(Game::GetLocTxt(LKeys::FETCHINGCARDS), 0.25);
        d = 3.5;
        if (p == GameState::TableReady || p == GameState::TeamsPicked || p == GameState::DealerDecided) {
            if (net)
                net->send(msg::ackDealRPC{});
            d = 1.5;
        }
        if (p == GameState::DealerDecided || p == GameState::TrumpPicked || p == GameState::Dealing ||
            p == GameState::GameOn) {
            if (net)
                net->send(msg::ackDealRPC{});
            d = 1.0;
        }
        Game::Log("handleUnPause: Requesting Current State with delay: " + std::to_string(d));
    } else if (mNumOfHands == 1 && p == GameState::GameOn) {
        d = 0.1;
    } else {
        return;
    }
    mDirector.after(d, [this] { requestCurrentState(); });
}

void GamePlayManager::requestCurrentState()
{
    TableTransport* net = network();
    Player* local = localPlayer();
    // This table's own pick names the first player, which the snapshot does not carry: a pick
    // still under way is let finish first.
    if (cfg().mDealing && !mFirstTurn && mPicking) {
        mDirector.after(0.5, [this] { requestCurrentState(); });
        return;
    }
    // The master has nobody to catch up from: its table is the room's.
    if (!net || !local || net->isMasterClient())
        return;
    // Stays set until a snapshot for this client arrives, or until handleUnpause makes this client
    // master.
    mRequesting = true;
    net->send(msg::requestCurrentStateRPC{local->mID});
}

// Turn and time are captured now, while the cards are read only after the waits in getPlayerCards,
// so the two can differ by a play. When the result is on show, turnTime carries its countdown
// instead, and the receiver feeds the same value to its own countdown.
void GamePlayManager::onRequestCurrentState(int playerID)
{
    const int currentTurn = mTurn ? mTurn->mID : -1;
    Timer* t = timerOf(mTurn);
    float turnTime = t ? t->elapsed() : 0;
    TableHud* h = hud();
    const bool resultShown = h && h->resultShown();
    if (resultShown)
        turnTime = h->resultCountdown();
    run(getPlayerCards(playerID, currentTurn, turnTime, resultShown, 0));
}

Routine GamePlayManager::getPlayerCards(int playerID, int currentTurn, float turnTime, bool resultShown, double delay)
{
    if (delay > 0)
        co_await wait(delay);
    // Waits at least 0.3 seconds, then for as long as the deal runs, so that the hands are not
    // read half dealt.
    do
        co_await wait(0.3);
    while (cfg().mDealing);
    rules::GamePlayState s = getAllPlayerCards();
    Game::Log("sendGameState:: playerID: " + std::to_string(playerID) + " mNumOfHands:: " +
              std::to_string(mNumOfHands) + ", turnTime: " + std::to_string(turnTime));
    if (TableTransport* net = network())
        net->send(msg::sendCurrentStateRPC{playerID, currentTurn, turnTime, resultShown, s.playerIds,
                                           s.playerCardCount, s.playerCards, s.discardPlayerIds, s.discardCards,
                                           s.discardCardNames, s.hiddenCardPlayer, s.hiddenCard,
                                           static_cast<int>(s.gameState)});
    // If no trick had ended and the turn had run 19 seconds or more when the request came, the
    // first turn is announced again. Results is excluded because turnTime may then be a countdown.
    if (s.gameState != rules::GameState::Results && mNumOfHands <= 0 && turnTime >= 19)
        onSetFirstTurn();
}

// Flattens the table into parallel lists. Hands go one after another into playerCards, with
// playerCardCount marking the cuts: counts 2 and 1 with cards a, b, c mean a and b for the first
// seat, c for the second. This lines up only while every node in a hand yields a card id.
rules::GamePlayState GamePlayManager::getAllPlayerCards()
{
    rules::GamePlayState s;
    auto idOf = [](const Node* n) -> std::optional<rules::CardId> {
        const Card* c = n ? n->get<Card>() : nullptr;
        return c ? rules::idOf(c->cardValue()) : std::nullopt;
    };
    for (auto& p : mPlayers) {
        s.playerIds.push_back(p->mID);
        s.playerCardCount.push_back(static_cast<int>(p->mCards.size()));
        for (Node* n : p->mCards)
            if (auto id = idOf(n))
                s.playerCards.push_back(rules::snapshotHandCode(*id));
        if (auto id = idOf(p->mHiddenCard)) {
            s.hiddenCard = rules::snapshotHandCode(*id);
            s.hiddenCardPlayer = p->mID;
        }
    }
    // The cast needs both GameState enums to keep the same numbering; onCurrentStateReceived casts
    // back in the same way.
    s.gameState = static_cast<rules::GameState>(gameState());
    Game::Log("HIDDENCARD: " + s.hiddenCard + ", hiddenPlayer: " + std::to_string(s.hiddenCardPlayer));
    for (Node* n : mDiscardPile) {
        const Card* c = n->get<Card>();
        auto id = idOf(n);
        if (!c || !id)
            continue;
        // The three discard lists grow together, so one index describes one card. A node without a
        // readable card is skipped in all of them.
        s.discardPlayerIds.push_back(c->mPlayerId);
        s.discardCards.push_back(rules::snapshotTrickCode(*id));
        s.discardCardNames.push_back(c->toString());
    }
    return s;
}

// Applies the master's snapshot; an id of -1 addresses every client. The turn is settled first,
// from the rebuild or from this table's own rules core, and only then is the timer started for
// that seat with the master's time.
void GamePlayManager::onCurrentStateReceived(int playerID, int currentTurn, float turnTime,
                                             const rules::GamePlayState& state)
{
    Player* local = localPlayer();
    const GameState before = gameState();
    if (!local || (playerID != local->mID && playerID != -1)) {
        Game::Log("ELSE DIDNT GO TO IF DONNO WHY onCurrentStateReceived: " + std::to_string(playerID));
        return;
    }
    // Outside input: a state the table does not know leaves the table as it is.
    const int st = static_cast<int>(state.gameState);
    // Checked before the cast and before any field changes.
    if (st < 0 || st > static_cast<int>(GameState::Results))
        return;
    mTurn = currentTurn == -1 ? nullptr : playerById(currentTurn);
    setGameState(static_cast<GameState>(st));
    mRequesting = false;
    TableHud* h = hud();
    if (before != GameState::Results && state.gameState == rules::GameState::Results && h)
        h->hideCurrentScreen();
    if (h)
        h->setResultCountdown(std::floor(turnTime));
    if (state.gameState == rules::GameState::GameOn && cfg().mDealing) {
        recreateAllCards(state, turnTime, playerID);
        cfg().mDealing = false;
    } else if (mCoreLive && mCore.turn() >= 0 && mCore.turn() < static_cast<int>(mPlayers.size())) {
        // This table followed every play itself: the seat on turn is its own rules core's. The
        // snapshot's may be older than a person's play that reached this client first.
        mTurn = mPlayers[static_cast<std::size_t>(mCore.turn())].get();
    }
    stopAllTimers();
    if (mTurn && timerOf(mTurn)) {
        startTimer(mTurn->mID, turnTime);
        if (mTurn == local)
            selectEligibleCards(local);
    }
    hideProgress();
    mRequesting = false;
    setShown(mScene.deckImage, false);
    setShown(mScene.deckNode, false);
    ++mSnapshotsApplied;
    if (TableTransport* net = network())
        net->send(msg::ackDealRPC{});
    // A deal passed over earlier is needed only if the snapshot did not bring the game. With a
    // live rules core the cards are already here, and dealing again would conflict with them.
    if (mDealSkipped) {
        mDealSkipped = false;
        if (!mCoreLive)
            dealCards();
    }
}

// Rebuilds in a fixed order: trick, hands, rules core, hidden card. The trick comes first because
// it can set the trump that the facts for the core carry. If the core cannot be rebuilt, the cards
// already placed stay and the core is left unchanged.
void GamePlayManager::recreateAllCards(const rules::GamePlayState& state, float /*turnTime*/, int /*playerID*/)
{
    if (mDealRoutine.running())
        sched().stop(mDealRoutine);
    // The trick as the master holds it (the trick's code form, "10, s, 0").
    const std::size_t trick = std::min({state.discardPlayerIds.size(), state.discardCards.size(),
                                        state.discardCardNames.size()});
    for (std::size_t i = 0; i < trick && mCardsDeck; ++i) {
        Game::Log("discard pile: player: " + std::to_string(state.discardPlayerIds[i]) +
                  ", card: " + state.discardCardNames[i]);
        // Cards already on the pile are matched by name and not created twice: if the snapshot
        // lists three and this table shows the first two, only the third is made.
        const bool present = std::any_of(mDiscardPile.begin(), mDiscardPile.end(), [&](Node* n) {
            const Card* c = n->get<Card>();
            return c && c->toString() == state.discardCardNames[i];
        });
        Player* seat = playerById(state.discardPlayerIds[i]);
        if (present || !seat || !parseCardCode(state.discardCards[i]))
            continue;
        Node& card = mCardsDeck->getEmptyCard(mScene.table ? mScene.table : mScene.deckNode);
        Card* c = mCardsDeck->setCardValues(card, state.discardCards[i]);
        if (!c)
            continue;
        c->mPlayerId = seat->mID;
        card.setActive(true);
        mCardsDeck->turnFaceUp(card);
        // The place in the trick is taken from the number of thrown cards before this one is
        // added, as in discardCard.
        mView.flyToDiscard(card, *seat, static_cast<int>(mThrownCards.size()));
        addToDiscardPile(&card);
        stopTimer(seat->mID);
        if (mHukumSuite == CardSymbols::None && mThrownCards.front()->mSymbol != c->mSymbol)
            setTrumpSuite(*c);
    }
    // The hands as the master holds them; the rules core is rebuilt from them with what this
    // client knows (pick cards, first player, trump, scores).
    if (!state.playerCards.empty() && state.playerIds.size() == state.playerCardCount.size()) {
        hideallPickCards();
        std::size_t next = 0;
        for (std::size_t i = 0; i < state.playerIds.size(); ++i) {
            const int count = std::max(0, state.playerCardCount[i]);
            // Stops at the first count that runs past the list: with counts 5 and 4 but eight
            // codes, the first seat gets five cards, and the second would need nine in total, so
            // its hand and those after it stay untouched.
            if (next + static_cast<std::size_t>(count) > state.playerCards.size())
                break;
            std::vector<std::string> codes(state.playerCards.begin() + static_cast<std::ptrdiff_t>(next),
                                           state.playerCards.begin() + static_cast<std::ptrdiff_t>(next + count));
            next += static_cast<std::size_t>(count);
            setPlayerCards(state.playerIds[i], codes);
        }
    }
    cfg().mDealing = false;
    mCreatingNewGame = false;
    mGameUnderWay = true;
    if (!mFirstTurn)
        mFirstTurn = firstPlayerFromDeck();
    if (!mTurn)
        mTurn = mFirstTurn;
    rules::TableFacts facts;
    facts.rules.mode = isHideMode() ? rules::GameMode::Hide : rules::GameMode::Cut;
    facts.rules.personSeat = seatOf(localPlayer());
    facts.rules.trumpDutyPassesOn = kind().trumpDutyPassesOn;
    // A pick card whose name does not parse is left unset in the facts.
    for (int s = 0; s < 4 && s < static_cast<int>(mPlayers.size()); ++s) {
        facts.rules.playerIds[static_cast<std::size_t>(s)] = mPlayers[static_cast<std::size_t>(s)]->mID;
        auto pick = parseCardName(mRecord.pickCards[static_cast<std::size_t>(s)]);
        if (pick.ok())
            if (auto id = rules::idOf(*pick))
                facts.picks[static_cast<std::size_t>(s)] = *id;
    }
    facts.firstSeat = std::max(0, seatOf(mFirstTurn));
    facts.trump = mHukumSuite;
    if (mHukumSuite != CardSymbols::None) {
        facts.trumpSource = isHideMode() ? rules::TrumpSource::Revealed : rules::TrumpSource::Cut;
        // In cut mode the setter is the first card off the led suit, when it is in this trick.
        if (!isHideMode())
            for (const Card* c : mThrownCards)
                if (c->mSymbol != mThrownCards.front()->mSymbol) {
                    facts.trumpSetter = seatOf(playerById(c->mPlayerId));
                    break;
                }
    }
    facts.scores.tricks = {mTeam1Score, mTeam2Score};
    facts.scores.mindis = {mTeam1MindiScore, mTeam2MindiScore};
    facts.scores.hands = mNumOfHands;
    // The master's own turn pointer moves only when all plays are acknowledged; the seat on
    // turn is the one after the trick's last card (the first player before any card).
    facts.currentTurn = mTurn ? mTurn->mID : -1;
    if (!state.discardPlayerIds.empty()) {
        const int last = seatOf(playerById(state.discardPlayerIds.back()));
        // Seats wrap around: after a card from seat 3, (3 + 1) % 4 gives seat 0. With four cards
        // down the trick is complete, so the id taken from mTurn is kept.
        if (last >= 0 && state.discardPlayerIds.size() < 4)
            facts.currentTurn = mPlayers[static_cast<std::size_t>((last + 1) % 4)]->mID;
    } else if (mNumOfHands == 0 && mFirstTurn) {
        facts.currentTurn = mFirstTurn->mID;
    }
    auto rebuilt = rules::rebuildTable(state, facts);
    if (!rebuilt) {
        Game::Log("the snapshot does not make a table: " + rebuilt.error(), LogType::Error);
        return;
    }
    mCore = *rebuilt;
    mCoreLive = true;
    if (mCore.turn() >= 0)
        mTurn = mPlayers[static_cast<std::size_t>(mCore.turn())].get();
    // The hidden card of hide mode.
    if (!state.hiddenCard.empty() && mCardsDeck)
        if (Player* hider = playerById(state.hiddenCardPlayer); hider && !hider->mHiddenCard) {
            // The node overload of hideCard is used because the core was just rebuilt from this
            // same snapshot; the overload taking a card name would ask the core whether hiding is
            // allowed now. A seat that already has a hidden card is skipped above, so no second
            // one appears.
            Node& card = mCardsDeck->getEmptyCard(hider->mSeatPosition);
            mCardsDeck->setCardValues(card, state.hiddenCard);
            mCardsDeck->turnFaceDown(card);
            hideCard(hider, &card);
        }
}

// Replaces the whole hand of one seat with the given codes. The old nodes are handed back before
// the list is cleared, since clearing drops the pointers to them. A code that cannot be read is
// skipped and the rest of the hand is still built.
void GamePlayManager::setPlayerCards(int playerId, const std::vector<std::string>& cardStrings)
{
    Player* p = playerById(playerId);
    if (!p || !mCardsDeck)
        return;
    Game::Log("gameMgr setPlayerCards: " + std::to_string(playerId) + ", existing cards count: " +
              std::to_string(p->mCards.size()));
    for (Node* c : p->mCards)
        mView.recycleCard(c);
    p->mCards.clear();
    const bool local = p == localPlayer();
    for (const std::string& code : cardStrings) {
        auto value = parseCardCode(code);
        if (!value) {
            Game::Log("card Object is null, couldnt create empty card", LogType::Warning);
            continue;
        }
        // A pooled node for this card is preferred; only a fresh empty one needs its values set.
        Node* card = mView.takeFromPool(*value);
        if (!card) {
            card = &mCardsDeck->getEmptyCard(mScene.deckNode);
            mCardsDeck->setCardValues(*card, code);
        }
        Card* c = card->get<Card>();
        if (c) {
            c->mPlayerId = p->mID;
            c->mIsPlayerCard = local;
            card->setName(c->toString());
        }
        // The local hand is face up and can be tapped. The tap target is added only when missing,
        // because a reused node may already have one. Other seats' cards are kept inactive but
        // still held in the hand, where takeCardFor looks for them when a play arrives.
        if (local && p->mSeatPosition) {
            card->setParent(*p->mSeatPosition);
            if (!card->get<CardTapTarget>())
                card->add<CardTapTarget>();
            mCardsDeck->turnFaceUp(*card);
            card->setActive(true);
        } else if (p->mSeatPosition) {
            card->setParent(*p->mSeatPosition);
            card->setActive(false);
        }
        p->addCard(card);
    }
    if (local) {
        sort();
        sortAndSwapCardPositions();
    } else {
        sortAndSwapCardPositions(p);
    }
}

} // namespace mindi
