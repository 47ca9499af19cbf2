// The online table between and around games: the next game of a random table, private
// tables with their room code, the rematch, people leaving and the master changing, and the
// local person's absences with the snapshot that brings a returning client up to date.
#include "table/GamePlayManager.h"

#include "account/PlayFabManager.h"
#include "config/Game.h"
#include "config/GameSkins.h"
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
// The remover keeps a reference to the event and a copy of its token, so the entries of the list
// have to be run while the event object still exists. The token is what ties a remover to this one
// handler and leaves the event's others alone.
template <typename... A, typename F>
void listen(std::vector<std::function<void()>>& removers, Event<A...>& event, F handler)
{
    EventToken token = event.add(std::move(handler));
    removers.push_back([&event, token] { event.remove(token); });
}
} // namespace

// Each handler captures this, so the removers gathered in mNetHandlers must run before the manager
// goes away. Nothing here looks for an earlier registration: a second call without running them
// would make each event arrive twice, and a rematch request would then be answered twice.
void GamePlayManager::listenToRoomRest()
{
    TableNetEvents& ev = TableNetEvents::current();
    auto& r = mNetHandlers;
    // The room chat is offered once in a room; a random table that computer players fill
    // keeps it, as it keeps the look of a table of people.
    listen(r, ev.onJoinRoom, [this] { showChat(); });
    listen(r, ev.onRoomCodeCreated, [this](int code) { onPrivateRoomCreated(code); });
    listen(r, ev.onJoinPrivateRoomFailed, [this](const std::string& e) { onPrivateJoinRoomFailed(e); });
    listen(r, ev.onRematchRequestReceived, [this](int id) { showRematchRequest(id); });
    listen(r, ev.onStartRematch, [this](int players) { startRematch(players); });
    listen(r, ev.onOtherPlayerLeftRoom, [this](const RoomPerson& p) { onOtherPlayerLeftRoom(p); });
    listen(r, ev.onMasterClientSwitched, [this](int actor) { onMasterClientSwitched(actor); });
    listen(r, ev.onSetPlayerState, [this](int id, bool paused) { onSetPlayerState(id, paused); });
    listen(r, ev.onRequestCurrentState, [this](int id) { onRequestCurrentState(id); });
    listen(r, ev.onCurrentStateReceived, [this](int id, int turn, float time, const rules::GamePlayState& s) {
        onCurrentStateReceived(id, turn, time, s);
    });
}

// Called just before DialogBox::Show with the same words, so the table itself can tell what was
// last asked without reading the box.
void GamePlayManager::noteDialog(const std::string& title, const std::string& message)
{
    mLastDialogTitle = title;
    mLastDialog = message;
}

// --- next game -----------------------------------------------------------------------------

void GamePlayManager::createMultiplayerGame()
{
    Game::Log("Called createNewGame");
    resetTable();
    updateScores();
    // Set before the guard below, so it holds for a repeated call too.
    // handlePlayerLeftInMultiplayer reads it: in the TableReady state a departure may then start
    // the round again even with more than one person in the room.
    mMultiPlayerRematch = true;
    // A repeated call clears the table and the labels again but stops here, so one next game gets
    // one deck and one request to the transport. The flag has to be cleared elsewhere before
    // another game can be made.
    if (mCreatingNewGame)
        return;
    mCreatingNewGame = true;
    Game::Log("calling create deck from createMultiplayer Game");
    if (mCardsDeck)
        mCardsDeck->createDeck();
    if (TableTransport* net = network())
        net->startNextOnlineGame();
}

// Works as createMultiplayerGame does but leaves mMultiPlayerRematch alone and asks the transport
// for a private game. The countdown of the result screen may come here before a rematch is agreed;
// startRematch therefore doesn't take mCreatingNewGame as a reason to stop.
void GamePlayManager::createPrivateGame()
{
    resetTable();
    updateScores();
    if (mCreatingNewGame)
        return;
    mCreatingNewGame = true;
    if (mCardsDeck)
        mCardsDeck->createDeck();
    if (TableTransport* net = network())
        net->startNextPrivateGame();
}

// --- private tables ------------------------------------------------------------------------

void GamePlayManager::onPrivateRoomCreated(int roomCode)
{
    Game::Log("onPrivateRoomCreated: " + std::to_string(roomCode));
    hideProgress();
    const std::string code = std::to_string(roomCode);
    // The configuration holds the code from here on: the waiting text and the shared message read
    // it from there, not from this event, so it has to be stored before the dialog can be
    // answered.
    cfg().mJoinRoomCode = code;
    cfg().mPrivateRoomCreated = true;
    mSharing = true;
    const std::string title = Game::GetLocTxt(LKeys::PRIVATETABLE);
    const std::string text = Game::GetLocTxt(LKeys::SHAREROOMCODE) + ":" + code;
    noteDialog(title, text);
    DialogBox::Show(title, text, Game::GetLocTxt(LKeys::SHARE), Game::GetLocTxt(LKeys::JOIN),
                    [this, code](bool share, bool) { answerRoomCodeDialog(share); });
}

// Both answers lead to the same waiting panel with the room code in it; sharing also opens the
// platform's sheet. The code is read from the configuration, where onPrivateRoomCreated put it.
void GamePlayManager::answerRoomCodeDialog(bool share)
{
    const std::string code = cfg().mJoinRoomCode;
    const std::string waiting = Game::GetLocTxt(LKeys::WAITINGFOROTHERSTOJOIN) + "\n ROOM CODE: " + code;
    if (share) {
        Game::Log("Share roomCode:: " + code);
        showProgress(waiting, 0.25);
        mSharing = true;
        shareRoomCode();
    } else {
        Game::Log("Join and wait for friends :: " + code);
        showProgress(waiting, 0.3);
    }
}

std::string GamePlayManager::shareText(const std::string& code)
{
    std::string links;
    // Without a PlayFabManager the links stay empty and the message simply ends after its download
    // line; the room code is in it either way.
    if (PlayFabManager* pf = PlayFabManager::instance())
        links = pf->shareUrlAvailablePlatformsMessage();
    return "Hey let's play Mindi. Please use this code " + code +
           " to play Mindi with me.\nTap on 'Play with Friends' and select 'Join Room' to enter the Room code. "
           "\n\nYou can download the app from here:\n" +
           links;
}

void GamePlayManager::shareRoomCode()
{
    const std::string code = cfg().mJoinRoomCode;
    Game::Log("shareRoomCode: " + code);
    const std::string text = shareText(code);
    const std::string subject = "Checkout the cool new game " + GameSkinData::currentGameData().gameTitle();
    Game::Log("Share code: " + text);
    // The platform's share sheet; its chooser title is "Share via".
    context().platform().shareText(subject, text);
}

void GamePlayManager::onPrivateJoinRoomFailed(const std::string& error)
{
    Game::Log("onPrivateJoinRoomFailed " + error);
    // The event is acted on just at a private table. At another kind of table the failure is
    // logged and the stored code, the progress panel and the game stay as they are.
    if (cfg().mTableType != Constants::PRIVATE_TABLE)
        return;
    // Clears the refused code, so that neither the waiting text nor a shared message can show it
    // afterwards.
    cfg().mJoinRoomCode.clear();
    hideProgress();
    const std::string title = Game::GetLocTxt(LKeys::PRIVATETABLE);
    const std::string text = Game::GetLocTxt(LKeys::PLSVERIFYCODE);
    noteDialog(title, text);
    // There is a single button and both flags of the answer are ignored: however the box is
    // closed, the person leaves the game, since there is no room to sit in.
    DialogBox::Show(title, text, Game::GetLocTxt(LKeys::OK), [this](bool, bool) { quitGame(); });
}

// --- rematch -------------------------------------------------------------------------------

void GamePlayManager::showRematchRequest(int playerID)
{
    mRematch = true;
    Player* local = localPlayer();
    // The person who asked for the rematch gets the request back as well. Asking counts as their
    // own yes, so it is sent as an ordinary rematchResponse and no dialog is shown.
    if (local && local->mID == playerID) {
        resetTable();
        // Set again after resetTable, so the value doesn't depend on what the reset does with it.
        // While it is true, handlePlayerLeftInPrivateTable words a departure as a declined rematch
        // and not as an opponent simply leaving.
        mRematch = true;
        if (TableTransport* net = network())
            net->send(msg::rematchResponse{true, local->mID});
        showWaitingProgress();
        return;
    }
    showRematchDialog(playerID);
}

void GamePlayManager::showWaitingProgress()
{
    DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::WAIITINGFORPLAYERS));
}

void GamePlayManager::showRematchDialog(int playerID)
{
    // The requester may have no seat any more; the sentence is then built with an empty name
    // instead of reading through a null pointer.
    Player* requester = playerById(playerID);
    const std::string msg = " " + (requester ? requester->mName : std::string()) + " has requested for a rematch";
    Game::Log(msg);
    if (DialogBox::showingLoadingScreen())
        DialogBox::HideLoadingScreen();
    // With no dialog open the question is put at once. Otherwise the open one is closed first,
    // through its cancel callback so that its owner gets an answer, and the question follows half
    // a second later.
    if (!DialogBox::showingDialog()) {
        run(showRematchRequestDialog(msg, localPlayer(), 0));
        return;
    }
    DialogBox::CloseDialogWithCancelCallback();
    run(showRematchRequestDialog(msg, localPlayer(), 0.5));
}

// A coroutine that may outlive its caller: msg is taken by value because a reference to the
// caller's string would dangle after the wait. With a delay of 0 the wait is skipped.
Routine GamePlayManager::showRematchRequestDialog(std::string msg, Player* /*localPlayer*/, double delay)
{
    if (delay > 0)
        co_await wait(delay);
    const std::string title = Game::GetLocTxt(LKeys::REMATCHREQUEST);
    noteDialog(title, msg);
    DialogBox::Show(title, msg, Game::GetLocTxt(LKeys::YES), Game::GetLocTxt(LKeys::NO),
                    [this](bool yes, bool) { answerRematch(yes); });
}

// Without a transport or a local seat the answer is dropped, as there is nobody to send it to or
// for. A yes resets the table and waits for startRematch; a no tells the others the reason and
// then quits.
void GamePlayManager::answerRematch(bool yes)
{
    TableTransport* net = network();
    Player* local = localPlayer();
    if (!net || !local)
        return;
    if (yes) {
        Game::Log("I accepted rematch request");
        resetTable();
        mRematch = true;
        showWaitingProgress();
        net->send(msg::rematchResponse{true, local->mID});
        return;
    }
    mRematch = false;
    // The reason travels with the person's properties and goes out before the departure. The other
    // clients look for the word "rematch" in it, which "rematchRejected" contains, and so show a
    // refusal instead of a plain departure.
    net->setPlayerProperty("reason", "rematchRejected");
    net->send(msg::rematchResponse{false, local->mID});
    // Quitting waits a tenth of a second, which leaves the property and the response a moment to
    // go out before the connection is given up.
    mDirector.after(0.1, [this] { quitApp(); });
}

// players is the number of people who accepted, while inRoom counts those still present; the two
// are tested separately. Fewer than two present means nobody is left to play with, and the quit
// dialog comes up. Enough present but too few acceptances ends here quietly, because the refusing
// person's departure brings its own dialog.
void GamePlayManager::startRematch(int players)
{
    if (DialogBox::showingLoadingScreen())
        DialogBox::HideLoadingScreen();
    TableTransport* net = network();
    const int inRoom = net ? static_cast<int>(net->roomPlayers().size()) : 0;
    Game::Log("GamePlayManager:: startRematch :: " + std::to_string(inRoom));
    // Without a transport inRoom is 0, so this branch also keeps a null net away from the calls
    // further down. A change to this test has to keep that.
    if (inRoom < 2) {
        Game::Log("Not enough players, all players declined");
        // Marks the refusal as told, so that a later departure that carries properties doesn't
        // open a second dialog over this one.
        mRematchRejectedShown = true;
        showQuitDialog(Game::GetLocTxt(LKeys::REMATCHDECLINED), Game::GetLocTxt(LKeys::ALLDECLINED));
        return;
    }
    if (players < NUM_OF_PLAYERS) {
        // The refusing person's departure ends the table for the others.
        Game::Log("Not enough players, all players declined");
        return;
    }
    // The result countdown of a private table may already have prepared the next game
    // (mCreatingNewGame); only a rematch already under way stops this one.
    if (mRematchStarting)
        return;
    mRematchStarting = true;
    if (TableHud* h = hud())
        h->hideCurrentScreen();
    // Raised here as well, so a countdown that still calls createPrivateGame finds it set and
    // doesn't ask the transport for a second game.
    mCreatingNewGame = true;
    resetTable();
    updateScores();
    if (mCardsDeck)
        mCardsDeck->createDeck();
    net->startNextPrivateGame();
    if (RoomCounters* c = net->counters())
        Game::Log("PhotonManager.instance.mNumOfPausedPlayers: " + std::to_string(c->mNumOfPausedPlayers));
    mRematch = true;
    // Comes last, when the table, the deck and the flags already stand for the new game, because
    // the round goes on from this call.
    net->onPlayersFound();
}

// --- departures ----------------------------------------------------------------------------

void GamePlayManager::onOtherPlayerLeftRoom(const RoomPerson& person)
{
    // The seat is null when no player carries this actor number; both handlers below accept that.
    Player* seat = playerById(person.identity.actorNumber);
    const int type = cfg().mTableType;
    if (type == Constants::MULTIPLAYER) {
        TableTransport* net = network();
        // When the master itself left, the relay names the new master after the departure:
        // the new master takes the departure up then.
        if (seat && net && !net->isMasterClient() && net->masterActor() == person.identity.actorNumber) {
            // The seat turns into a computer player at once on this client, but the game isn't
            // moved on yet. Just the ID is kept, and onMasterClientSwitched looks the seat up
            // again; 0 stands for no departure waiting.
            seat->mIsAI = true;
            seat->mPaused = false;
            mPendingDeparture = seat->mID;
            return;
        }
        handlePlayerLeftInMultiplayer(seat);
    } else if (type == Constants::PRIVATE_TABLE) {
        Game::Log("Your opponent " + person.identity.nickName + " left the table, time to quit the app");
        handlePlayerLeftInPrivateTable(seat, person);
    }
}

// Every client that gets here marks the seat as a computer player, but the master alone moves the
// game on. What it does depends on the stage: if the acknowledgements at hand already reach the
// required number, the next step is taken now, since the person who left won't send another. A
// null player skips the marking and still lets the stage go on.
void GamePlayManager::handlePlayerLeftInMultiplayer(Player* player)
{
    if (player) {
        player->mIsAI = true;
        player->mPaused = false;
    }
    TableTransport* net = network();
    if (!net || !net->isMasterClient())
        return;
    RoomCounters* c = net->counters();
    mRequesting = false;
    const int required = c ? c->getAcksRequired() : 0;
    const GameState state = gameState();
    Game::Log("PlayerLeftInMultiplayer:: IsMasterClient: true, mGameState: " + std::string(table::gameStateName(state)));
    const int people = static_cast<int>(net->roomPlayers().size());
    switch (state) {
    case GameState::GameOn:
    case GameState::Dealing:
        // A deal under way here ends with its acknowledgement, which gives the first turn.
        if (!mTurn || cfg().mDealing)
            return;
        Game::Log("mTurn: " + mTurn->mName + ", player: " + (player ? player->mName : std::string()));
        // If the person who left was on turn, the master plays for the seat. Otherwise someone
        // else is on turn, and that turn is checked for being stuck on an answer that will not
        // come.
        if (mTurn == player) {
            if (!cfg().mDealing)
                masterTakesoverPlayer();
            return;
        }
        if (required >= 1) {
            Game::Log("Calling handleOtherPlayerLeavingTable");
            handleOtherPlayerLeavingTable(mTurn);
        }
        return;
    case GameState::TableReady:
        if (!c)
            return;
        // Two counts are looked at in order. With required at 3 and mShuffled at 3 the test 3 < 3
        // fails and the cards are dealt below. With mShuffled at 1 and mFirstTurnDecided at 3 the
        // deal starts from in here. The count used is set back to 0 so that it can't start a
        // second deal.
        if (c->mShuffled < required) {
            if (c->mFirstTurnDecided >= required) {
                c->mFirstTurnDecided = 0;
                net->dealPlayerCards();
                setGameState(GameState::GameOn);
            } else {
                Game::Log("In an uncertain state now");
                // Neither count is complete. The round is started again from the found players if
                // this person is alone or this is a follow-up game; otherwise the table keeps
                // waiting for the remaining acknowledgements.
                if (people <= 1 || mMultiPlayerRematch)
                    net->onPlayersFound();
            }
            return;
        }
        c->mShuffled = 0;
        if (!cfg().mDealing)
            net->dealPlayerCards();
        return;
    case GameState::DealerDecided:
        if (c && c->mFirstTurnDecided >= required) {
            Game::Log("First turn is decided, calling deal cards");
            setGameState(GameState::GameOn);
            net->send(msg::dealCards{});
        }
        return;
    case GameState::NotYet:
        Game::Log(std::string("Game state is Notyet : ") + (c && c->mIsTimeOut ? "true" : "false"));
        // Nothing has begun yet: the game starts with whoever is here once the search has timed
        // out or a single person remains; before that, the search simply goes on.
        if ((c && c->mIsTimeOut) || people <= 1)
            net->onPlayersFound();
        return;
    default: return;
    }
}

void GamePlayManager::masterTakesoverPlayer()
{
    Game::Log("masterTakesOverPlayer");
    if (!mTurn)
        return;
    // The seat's turn starts again here; its card comes from the computer player.
    stopAllTimers();
    startTimer(mTurn->mID, 0);
    double delay = 0;
    // If the seat already has a card in the trick it must not play another, so nothing is
    // scheduled. If others have played, its card follows after half a second; on an empty table it
    // leads without delay.
    if (!mThrownCards.empty()) {
        const int id = mTurn->mID;
        if (std::any_of(mThrownCards.begin(), mThrownCards.end(), [id](const Card* c) { return c->mPlayerId == id; }))
            return;
        delay = 0.5;
    }
    Game::Log("Calling playTurn for player : " + mTurn->mName);
    const int id = mTurn->mID;
    mAiTurnPending = id;
    // The turn is compared again by ID when the timer fires, since it may have moved on in the
    // meantime; a late call then plays nothing.
    mDirector.after(delay, [this, id] {
        if (mTurn && mTurn->mID == id)
            playAITurn(0);
    });
}

// Gets a turn going again after somebody else left, by what lies on the table. With no cards down
// the turn is announced once more. If the seat on turn has already played, the turn passes on. If
// it hasn't, a computer seat is made to play and a person is waited for.
void GamePlayManager::handleOtherPlayerLeavingTable(Player* turn)
{
    if (!turn)
        return;
    Game::Log("handleOtherPlayerLeavingTable: mTurn:: " + turn->mName);
    TableTransport* net = network();
    if (!net)
        return;
    if (mThrownCards.empty()) {
        Game::Log("mDiscardPile.Count is not > 0::");
        net->send(msg::setTurnRPC{turn->mID});
        return;
    }
    const int id = turn->mID;
    if (std::any_of(mThrownCards.begin(), mThrownCards.end(), [id](const Card* c) { return c->mPlayerId == id; })) {
        Game::Log("OtherPlayerLeftRoom:: calling changePlayerturn");
        onChangeTurn();
        return;
    }
    Game::Log("cardObject is NULLL");
    // The seat has not played: a computer player's card comes from here unless it is on its
    // way already; a person's own client plays for the person.
    if (turn->mIsAI)
        playTurn(turn->mID, 0.5);
}

// Chooses the words for a departure and ends in the quit dialog. A person with properties gets one
// of three texts: a refusal found in the reason, a refusal assumed because a rematch is under way,
// or a plain departure. mRematchRejectedShown lets the first such departure speak and silences
// later ones; when it is already set, the first test fails and the branches after it return.
void GamePlayManager::handlePlayerLeftInPrivateTable(Player* player, const RoomPerson& person)
{
    std::string title, message;
    if (person.hasProperties) {
        Game::Log("playerReason:: " + person.reason);
        const std::string name = player ? player->mName : person.name;
        if (person.reason.find("rematch") != std::string::npos && !mRematchRejectedShown) {
            Game::Log("Opponent " + name + " rejected the rematch request");
            title = Game::GetLocTxt(LKeys::REMATCHDECLINED);
            message = name + " rejected the rematch request";
        } else if (mRematch) {
            if (mRematchRejectedShown)
                return;
            title = Game::GetLocTxt(LKeys::REMATCHDECLINED);
            message = name + " rejected the rematch request";
        } else {
            if (mRematchRejectedShown)
                return;
            title = Game::GetLocTxt(LKeys::OPPONENTLEFT);
            message = person.identity.nickName + " left the table";
            Game::Log("Calling show Quit Dialog");
        }
        mRematchRejectedShown = true;
    } else {
        // Without properties there is no reason to read, so the general text is used. The flag is
        // set but not tested on this path.
        mRematchRejectedShown = true;
        title = Game::GetLocTxt(LKeys::OPPONENTLEFT);
        message = Game::GetLocTxt(LKeys::PLAYERLEFTTHETABLE);
    }
    showQuitDialog(title, message);
}

// Arrives at the remaining clients, and the steps that move the game on are guarded by
// isNewMaster. Its task is to finish what the old master left half done: a counted rematch, a
// departure put off by onOtherPlayerLeftRoom, a deal whose acknowledgements are complete, or a
// trick.
void GamePlayManager::onMasterClientSwitched(int actor)
{
    TableTransport* net = network();
    if (!net)
        return;
    const bool isNewMaster = net->isMasterClient();
    RoomCounters* c = net->counters();
    const int required = c ? c->getAcksRequired() : 0;
    if (cfg().mTableType == Constants::PRIVATE_TABLE) {
        Game::Log("Table Type :: PRIVATE_TABLE");
        if (isNewMaster && c && c->mRematchRequested && c->mRematchResponses >= required) {
            // The number is copied and the counters cleared before startRematch runs, so another
            // switch of master can't start the same rematch again. With 3 responses of 3 required
            // and 2 of them a yes, this calls startRematch(2).
            const int accepted = c->mRematchPlayers;
            c->mRematchRequested = false;
            c->mRematchPlayers = c->mRematchResponses = 0;
            startRematch(accepted);
        }
        return;
    }
    if (cfg().mTableType != Constants::MULTIPLAYER)
        return;
    if (mPendingDeparture != 0) {
        // The departed master's seat: the new master takes it up now.
        Player* seat = playerById(mPendingDeparture);
        // Cleared on the clients that did not become master too; otherwise a later switch would
        // take up the same departure again.
        mPendingDeparture = 0;
        if (isNewMaster) {
            handlePlayerLeftInMultiplayer(seat);
            if (c)
                c->mPrevMasterClient = actor;
            return;
        }
    }
    switch (gameState()) {
    case GameState::DealerDecided:
        if (isNewMaster && c && c->mFirstTurnDecided >= required) {
            Game::Log("First turn is decided, calling deal cards");
            setGameState(GameState::GameOn);
            net->send(msg::dealCards{});
            c->mPrevMasterClient = actor;
        }
        break;
    case GameState::TableReady:
        if (!c)
            break;
        Game::Log("first turn " + std::to_string(c->mFirstTurnDecided) + ", shuffled " + std::to_string(c->mShuffled) +
                  ", required " + std::to_string(required));
        if (!isNewMaster)
            break;
        // The later stage is tested first: a complete shuffle leads straight to the deal, and the
        // decided first turn matters only when the shuffle isn't complete. As in
        // handlePlayerLeftInMultiplayer, the count that was used goes back to 0.
        if (c->mShuffled >= required) {
            c->mShuffled = 0;
            setGameState(GameState::DealerDecided);
            if (!cfg().mDealing)
                net->send(msg::dealCards{});
        } else if (c->mFirstTurnDecided >= required) {
            c->mFirstTurnDecided = 0;
            net->send(msg::dealCards{});
            setGameState(GameState::GameOn);
            c->mPrevMasterClient = actor;
        }
        break;
    case GameState::NotYet: Game::Log("photonMgr :: NOT_YET state"); break;
    case GameState::GameOn:
        // A step of the old master may have been under way (the trick's decision, the next
        // turn): the new master takes up the trick where its own table stands.
        if (isNewMaster && mCoreLive && !cfg().mDealing)
            resumeTrickAsMaster();
        break;
    default: break;
    }
}

// Expects live rules and no deal under way, which the caller checks. The rules core decides what
// is missing: a complete trick is resolved, a turn that moved on is announced, and a computer seat
// already on turn is made to play. For a person on turn nothing is done, because their own client
// sends the card. Once an end is pending there is no trick to resume.
void GamePlayManager::resumeTrickAsMaster()
{
    TableTransport* net = network();
    if (!net || mPendingEnd != GameEnd::None)
        return;
    if (mCore.canCollect()) {
        decideTheWinner();
        return;
    }
    const int seat = mCore.turn();
    // The core's turn is used as an index into mPlayers, so a value outside the list, a negative
    // one included, ends the call here.
    if (seat < 0 || seat >= static_cast<int>(mPlayers.size()))
        return;
    Player* onTurn = mPlayers[static_cast<std::size_t>(seat)].get();
    // mTurn is the turn as the table last gave it, the core's seat the turn as the rules have it.
    // If mTurn is still the player at index 1 and the core says 2, the player at index 2 becomes
    // mTurn and the message carries that player's ID.
    if (onTurn != mTurn) {
        // The turn moved on in the rules (a card down, a trick collected) but was not given.
        mTurn = onTurn;
        net->send(msg::setTurnRPC{onTurn->mID});
        return;
    }
    if (onTurn->mIsAI)
        playTurn(onTurn->mID, 0.5);
}

} // namespace mindi
