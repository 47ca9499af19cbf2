// The online table's side of the room: seating the room's people and the computer players,
// applying the team information, the shuffle, turns, remote plays, hidden cards and reveals
// as they arrive from the relay client, and the end of a game by acknowledgement.
//
// Every remote step goes through the rules core before it shows: a card another client says
// was played is applied only when the core takes it for that seat in that trick, and a hidden
// card or a reveal only when the core would allow it. What the core refuses is logged and
// dropped; nothing a peer sends can put a card down that its seat does not hold.
#include "table/GamePlayManager.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "protocol/TableEvents.h"
#include "protocol/TableTransport.h"
#include "rules/Cards.h"
#include "table/TableHud.h"
#include "table/Timer.h"

#include <algorithm>

namespace mindi {

namespace {
template <typename... A, typename F>
void listen(std::vector<std::function<void()>>& removers, Event<A...>& event, F handler)
{
    EventToken token = event.add(std::move(handler));
    removers.push_back([&event, token] { event.remove(token); });
}

std::optional<rules::CardId> idOfCardName(const std::string& name)
{
    auto v = parseCardName(name);
    if (!v.ok())
        return std::nullopt;
    return rules::idOf(*v);
}
} // namespace

void GamePlayManager::listenToRoom()
{
    stopListeningToRoom();
    TableNetEvents& ev = TableNetEvents::current();
    auto& r = mNetHandlers;
    listen(r, ev.onPlayersJoined, [this](const std::vector<RoomPerson>& p) { onPlayersJoined(p); });
    listen(r, ev.onCannotStartGame, [this] { cannotStartGame(); });
    listen(r, ev.onDisconnectedFromPhoton, [this](int cause) { onDisconnectedFromPhoton(cause); });
    listen(r, ev.onPlayersInfoReceived, [this](const std::vector<std::string>& n, const std::vector<std::string>& u) {
        onPlayersInfoReceived(n, u);
    });
    listen(r, ev.onMakeTeams, [this] { makeTeams(); });
    listen(r, ev.onTimeToShuffle, [this] { onTimeToShuffle(); });
    listen(r, ev.onTeamInfo, [this](int team, const std::vector<int>& ids, int mode, bool rematch) {
        onTeamInfoReceived(team, ids, mode, rematch);
    });
    listen(r, ev.onUpdateCardIndices, [this](const std::vector<int>& cards) { updateCardIndices(cards); });
    listen(r, ev.onDealCards, [this] { dealCards(); });
    listen(r, ev.onSetFirstTurn, [this] {
        // Deal acknowledgements keep coming from clients that catch up; once the first card
        // is down the first turn is history.
        if (mNumOfHands > 0 || !mThrownCards.empty())
            return;
        onSetFirstTurn();
    });
    listen(r, ev.onSetPlayerTurn, [this](int id) { onSetPlayerTurn(id); });
    listen(r, ev.onPlayerDropCard, [this](int id, const std::string& card) { onPlayerDropCard(id, card); });
    listen(r, ev.onTimeToChangeTurn, [this] { onChangeTurn(); });
    listen(r, ev.onDecideTheWinner, [this] { decideWinner(); });
    listen(r, ev.onSetTrickWinner, [this](int winner, int mindis) { setTrickWinner(winner, mindis); });
    listen(r, ev.onAllPlayersSetTurn, [this] { onAllPlayersSetTurn(); });
    listen(r, ev.onGameOver, [this] {
        // Every client announces the end; one that comes after this table moved on to the
        // next game (a quick rematch) belongs to the game before.
        if (mPendingEnd == GameEnd::None) {
            Game::Log("GamePlayManager: a game over for a game already left", LogType::Warning);
            return;
        }
        onGameOver();
    });
    listen(r, ev.onHideCard, [this](int id, const std::string& card) { onPlayerHideCard(id, card); });
    listen(r, ev.onRequestForHiddenCard, [this] { onRequestForHiddenCard(); });
    listenToRoomRest();
}

void GamePlayManager::stopListeningToRoom()
{
    for (auto& remove : mNetHandlers)
        remove();
    mNetHandlers.clear();
}

// --- seating -------------------------------------------------------------------------------

void GamePlayManager::onPlayersJoined(const std::vector<RoomPerson>& players)
{
    Game::Log("GamePlayManager: players joined: " + std::to_string(players.size()));
    TableSettings& ts = cfg();
    if (ts.mTableType != Constants::MULTIPLAYER && ts.mTableType != Constants::PRIVATE_TABLE)
        return;
    TableTransport* net = network();
    if (!net)
        return;
    if (RoomCounters* c = net->counters()) {
        c->mIsTimeOut = true;
        c->mTimer = 0;
    }
    net->setKeepAliveSeconds(15);
    if (int bet = net->roomBet(); bet >= 0)
        ts.mBets = bet;
    if (DialogBox::showingLoadingScreen())
        DialogBox::HideLoadingScreen();
    if (DialogBox::showingDialog())
        DialogBox::CloseDialogWithCancelCallback();

    if (players.size() < 2) {
        // Nobody came: computer players posing as people fill the table, which from here on
        // runs on this device alone.
        ts.mTableType = Constants::FAKE_MULTIPLAYER;
        mRequesting = false;
        allotPlayerSeats(players);
        allotSeats();
        onTimeToShuffle();
        makeTeams();
        dealCards();
        return;
    }
    if (mRematch)
        if (TableHud* h = hud())
            h->hideCurrentScreen();
    allotPlayerSeats(players);
    allotSeats();
    makeTeams();
}

void GamePlayManager::allotPlayerSeats(const std::vector<RoomPerson>& players)
{
    mPlayers.clear();
    TableTransport* net = network();
    auto me = net ? net->localIdentity() : std::nullopt;
    int highest = me ? me->actorNumber : 0;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const RoomPerson& person = players[i];
        auto p = std::make_shared<Player>(false);
        p->mPhotonPlayer = person.identity;
        p->mName = person.name.empty() ? person.identity.nickName : person.name;
        p->mAvatarUrl = person.avatarUrl;
        p->mSeatID = p->mPlayerPosition = static_cast<int>(i);
        p->mID = person.identity.actorNumber;
        Game::Log("seatID: " + std::to_string(i) + ", photonPlayer.mName: " + p->mName);
        highest = std::max(highest, p->mID);
        mPlayers.push_back(std::move(p));
    }
    if (players.size() <= 3) {
        const int need = NUM_OF_PLAYERS - static_cast<int>(players.size());
        auto fakes = getRandomPlayers(need);
        for (int j = 0; j < need; ++j) {
            auto& p = fakes[fakes.size() - static_cast<std::size_t>(need - j)];
            p->mID = highest + j + 1;
            p->mPhotonPlayer.reset();
            p->mIsAI = true;
            mPlayers.push_back(p);
        }
    }
    Game::Log("GamePlayManager: players seated: " + std::to_string(mPlayers.size()));
    std::vector<std::string> names, urls;
    for (auto& p : mPlayers)
        if (p->mIsAI) {
            names.push_back(p->mName);
            urls.push_back(p->mAvatarUrl);
        }
    if (kind().roomIsAuthority)
        sendAiPlayersInfo(names, urls);
}

void GamePlayManager::sendAiPlayersInfo(const std::vector<std::string>& names, const std::vector<std::string>& urls)
{
    if (TableTransport* net = network()) {
        net->send(msg::transferPlayersInfo{names, urls});
        net->send(msg::tableSetRPC{});
    }
}

void GamePlayManager::onPlayersInfoReceived(const std::vector<std::string>& names,
                                            const std::vector<std::string>& avatarUrls)
{
    TableTransport* net = network();
    if (!net)
        return;
    Game::Log("GamePlayManager: computer players: " + std::to_string(names.size()));
    auto me = net->localIdentity();
    int highest = me ? me->actorNumber : 0;
    updateScores();
    mPlayers.clear();
    if (cfg().mTableType == Constants::PRIVATE_TABLE)
        if (int bet = net->roomBet(); bet >= 0) {
            cfg().mBets = bet;
            Game::Log("mBets: " + std::to_string(bet));
        }
    const auto people = net->roomPlayers();
    for (std::size_t i = 0; i < people.size(); ++i) {
        auto p = std::make_shared<Player>(false);
        p->mPhotonPlayer = people[i].identity;
        p->mName = people[i].name.empty() ? people[i].identity.nickName : people[i].name;
        p->mAvatarUrl = people[i].avatarUrl;
        p->mSeatID = p->mPlayerPosition = static_cast<int>(i);
        p->mID = people[i].identity.actorNumber;
        highest = std::max(highest, p->mID);
        mPlayers.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < names.size() && mPlayers.size() < NUM_OF_PLAYERS; ++i) {
        auto p = std::make_shared<Player>(true);
        p->mName = names[i];
        p->mAvatarUrl = i < avatarUrls.size() ? avatarUrls[i] : std::string();
        p->mID = highest + static_cast<int>(i) + 1;
        mPlayers.push_back(std::move(p));
    }
    allotSeats();
    net->send(msg::tableSetRPC{});
}

void GamePlayManager::onTeamInfoReceived(int teamID, const std::vector<int>& playerIds, int gameMode, bool rematch)
{
    Game::Log("GamePlayManager: team info: mode " + std::to_string(gameMode) + ", rematch " +
              (rematch ? "true" : "false") + ", team " + std::to_string(teamID) + ", ids " +
              std::to_string(playerIds.size()));
    if (rematch) {
        if (TableHud* h = hud())
            h->hideCurrentScreen();
        if (DialogBox::showingLoadingScreen())
            DialogBox::HideLoadingScreen();
        mCreatingNewGame = true;
        mMultiPlayerRematch = false;
        resetTable();
        updateScores();
        if (mCardsDeck)
            mCardsDeck->createDeck();
    }
    for (auto& p : mPlayers) {
        if (std::find(playerIds.begin(), playerIds.end(), p->mID) != playerIds.end())
            p->mTeamId = teamID;
        else if (p->mTeamId != teamID || teamID == 1)
            p->mTeamId = teamID == 1 ? 2 : p->mTeamId;
    }
    setGameMode(gameMode);
    if (TableTransport* net = network())
        net->send(msg::ackTeamInfoReceivedRPC{});
    mRematch = false;
    mMultiPlayerRematch = false;
}

// --- shuffle, first turn, turns ----------------------------------------------------------------

void GamePlayManager::updateCardIndices(const std::vector<int>& cards)
{
    Game::Log("GamePlayManager: updateCardIndices");
    mDirector.after(0.1, [this, cards] {
        if (!mCardsDeck)
            return;
        if (auto r = mCardsDeck->updateDeck(cards); !r) {
            // An order that is not the deck once each is refused; the deck stays as it was.
            Game::Log(r.error(), LogType::Error);
            return;
        }
        mRecord.dealingOrder.clear();
        for (const auto& code : mCardsDeck->mDeck)
            if (auto v = cachedCardValue(code))
                mRecord.dealingOrder.push_back(cardName(*v));
        hideProgress();
        if (TableTransport* net = network())
            net->send(msg::acknowledgeCardShuffle{});
    });
}

void GamePlayManager::onSetFirstTurn()
{
    if (!mTurn)
        return;
    if (kind().roomIsAuthority) {
        if (TableTransport* net = network())
            net->send(msg::setTurnRPC{mTurn->mID});
        return;
    }
    setPlayerTurn(mTurn);
}

void GamePlayManager::onSetPlayerTurn(int playerId)
{
    Player* p = playerById(playerId);
    if (!p) {
        Game::Log("GamePlayManager: a turn for no seat: " + std::to_string(playerId), LogType::Warning);
        return;
    }
    if (mAiTurnPending != playerId)
        mAiTurnPending = 0;
    mTurn = p;
    setPlayerTurn(p);
}

// --- plays ---------------------------------------------------------------------------------

void GamePlayManager::onPlayerDropCard(int playerID, const std::string& card)
{
    Game::Log("GamePlayManager: discard pile holds " + std::to_string(mDiscardPile.size()));
    Player* player = playerById(playerID);
    if (!player) {
        Game::Log("GamePlayManager: a play for no seat: " + std::to_string(playerID), LogType::Warning);
        return;
    }
    const bool already = std::any_of(mThrownCards.begin(), mThrownCards.end(),
                                     [playerID](const Card* c) { return c->mPlayerId == playerID; });
    // A play the rules refuse did not happen: nobody acknowledges it. A second play of the
    // seat in one trick is ignored and acknowledged like any other. A client without the game
    // in its rules core yet (its deal was cut short; the master's snapshot is on its way)
    // cannot judge the play: it acknowledges it, and the snapshot brings the card.
    if (!already && mCoreLive && !discardCard(player, card, 0.4))
        return;
    if (!mCoreLive)
        Game::Log("GamePlayManager: a play before this table has the game; the snapshot brings it");
    if (TableTransport* net = network())
        net->send(msg::ackPlayerDiscardRPC{});
}

// The card object of `id` for the seat: in its hand, or, when a revealed hidden card is not back
// in the hand yet as its play arrives, the hidden or revealing card (taken from that place).
Node* GamePlayManager::takeCardFor(Player& player, rules::CardId id)
{
    if (Node* inHand = cardWithId(player, id))
        return inHand;
    auto isCard = [&](Node* n) {
        const Card* c = n ? n->get<Card>() : nullptr;
        return c && rules::idOf(c->cardValue()) == id;
    };
    if (isCard(player.mHiddenCard)) {
        Node* card = player.mHiddenCard;
        player.mHiddenCard = nullptr;
        mView.stopSpin(*card);
        return card;
    }
    if (isCard(mRevealing)) {
        Node* card = mRevealing;
        mRevealing = nullptr;
        return card;
    }
    return nullptr;
}

bool GamePlayManager::discardCard(Player* player, const std::string& cardString, double /*delay*/)
{
    if (!player)
        return false;
    const int seat = seatOf(player);
    auto id = idOfCardName(cardString);
    // The rules core decides whether this seat may put this card down in this trick.
    if (!id || !mCoreLive || mCore.check(rules::Action::play(seat, *id)) != rules::RuleError::None) {
        ++mDroppedPlays;
        Game::Log("GamePlayManager: a play the rules refuse for " + player->mName + ": " + cardString + "; dropped",
                  LogType::Warning);
        return false;
    }
    Node* cardObj = takeCardFor(*player, *id);
    if (!cardObj) {
        Game::Log("CardObject is null, couldnt find card: " + cardString, LogType::Warning);
        return false;
    }
    Card* card = cardObj->get<Card>();
    stepCore(rules::Action::play(seat, *id, true));
    if (mAiTurnPending == player->mID)
        mAiTurnPending = 0;
    card->mPlayerId = player->mID;
    cardObj->setActive(true);
    if (mCardsDeck)
        mCardsDeck->turnFaceUp(*cardObj);
    cardObj->setRotationY(0);
    mView.flyToDiscard(*cardObj, *player, static_cast<int>(mThrownCards.size()));
    removeFromHand(*player, cardObj);
    addToDiscardPile(cardObj);
    playSound(CARD_DROP_SOUND);
    stopTimer(player->mID);
    if (!player->mCards.empty()) {
        if (player == localPlayer()) {
            sort();
            sortAndSwapCardPositions();
            deselectAllCards();
        } else {
            sort(*player);
        }
    }
    mTrumpSet = false;
    if (mHukumSuite == CardSymbols::None && mThrownCards.front()->mSymbol != card->mSymbol) {
        setTrumpSuite(*card);
        showTrumpSetAnimation(0.1, false);
    }
    mTimedOut = false;
    return true;
}

void GamePlayManager::onAllPlayersSetTurn()
{
    Game::Log("onAllPlayersSetTurn");
    if (kind().roomIsAuthority)
        handleSetTurninMultiplayerMode();
}

void GamePlayManager::handleSetTurninMultiplayerMode()
{
    Game::Log("This is Master Client");
    if (mCurrentMode == CHOOSE_MODE) {
        Game::Log("We are in choose mode now");
        if (!mTurn)
            return;
        startTimer(mTurn->mID, 0);
        if (!mTurn->mIsAI) {
            Game::Log("Its real players first turn, should pick the card now");
            return;
        }
        TableTransport* net = network();
        if (net && net->isMasterClient())
            playTurn(mTurn->mID, 0.5);
        return;
    }
    verifyGameFinished();
}

// --- hide mode -----------------------------------------------------------------------------

void GamePlayManager::onPlayerHideCard(int playerID, const std::string& cardName)
{
    Game::Log("GamePlayManager: " + std::to_string(playerID) + " hid a card");
    Player* player = playerById(playerID);
    Player* local = localPlayer();
    TableTransport* net = network();
    const bool master = net && net->isMasterClient();
    if (player && player != local && !(master && player->mIsAI))
        hideCard(player, cardName);
    if (!kind().roomIsAuthority)
        return;
    mCurrentMode = PLAY_MODE;
    if (net)
        net->send(msg::ackHideCardRPC{});
}

void GamePlayManager::hideCard(Player* player, const std::string& card)
{
    auto id = idOfCardName(card);
    const int seat = seatOf(player);
    if (!id || !mCoreLive || mCore.check(rules::Action::hide(seat, *id)) != rules::RuleError::None) {
        Game::Log("GamePlayManager: a hidden card the rules refuse: " + card + "; dropped", LogType::Warning);
        return;
    }
    Node* cardObj = takeCardFor(*player, *id);
    if (!cardObj) {
        Game::Log("CardObject NULL", LogType::Warning);
        return;
    }
    if (mCardsDeck)
        mCardsDeck->turnFaceDown(*cardObj);
    hideCard(player, cardObj);
}

void GamePlayManager::onRequestForHiddenCard()
{
    Game::Log("onRequestForHiddenCard");
    TableTransport* net = network();
    if (net && mTurn) {
        // Only the seat on turn (its person, or the master for a computer) asks for the reveal.
        const int sender = net->messageSender();
        const bool fromSeat = mTurn->mPhotonPlayer && mTurn->mPhotonPlayer->actorNumber == sender;
        if (!fromSeat && sender != net->masterActor()) {
            Game::Log("GamePlayManager: a reveal request from another seat; dropped", LogType::Warning);
            return;
        }
        if (mCoreLive && (mCore.turn() < 0 || !mCore.mustReveal(mCore.turn()))) {
            Game::Log("GamePlayManager: a reveal the rules refuse; dropped", LogType::Warning);
            return;
        }
        // The rules and the trump take the reveal at once; the card turns over on the table a
        // moment later. A play that follows at once (a client catching up) finds it done.
        if (mCoreLive) {
            stepCore(rules::Action::reveal(mCore.turn()));
            for (auto& p : mPlayers)
                if (p->mHiddenCard)
                    if (const Card* c = p->mHiddenCard->get<Card>())
                        setTrumpSuite(*c);
        }
    }
    requestForHiddenCard();
}

// --- failures ------------------------------------------------------------------------------

void GamePlayManager::cannotStartGame()
{
    if (TableHud* h = hud(); h && h->gamePaused())
        h->TogglePauseScreen();
    if (DialogBox::showingLoadingScreen())
        DialogBox::HideLoadingScreen();
    if (DialogBox::showingDialog())
        DialogBox::CloseDialogWithCancelCallback();
    const std::string title = Game::GetLocTxt(LKeys::ERROR);
    const std::string text = Game::GetLocTxt(LKeys::MATCHCANNOTSTART);
    noteDialog(title, text);
    DialogBox::Show(title, text, Game::GetLocTxt(LKeys::OK), [this](bool, bool) { quitGame(); });
}

void GamePlayManager::onDisconnectedFromPhoton(int cause)
{
    constexpr int NONE = 0, SERVER_TIMEOUT = 3, BY_SERVER_LOGIC = 5, BY_CLIENT_LOGIC = 13;
    std::string message;
    if (cause == BY_CLIENT_LOGIC && mRematchRejectedShown)
        return;
    if (cause == NONE || cause == BY_CLIENT_LOGIC) {
        if (cfg().mQuitting || cfg().mDeliberateQuit)
            return;
        message = Game::GetLocTxt(LKeys::DISCONNECTEDFROMTABLE);
    } else if (cause == SERVER_TIMEOUT || cause == BY_SERVER_LOGIC) {
        message = Game::GetLocTxt(LKeys::DISCONNECTEDFROMTABLE);
    } else {
        message = Game::GetLocTxt(LKeys::GOTDISCONNECTEDMSG);
    }
    mDisconnectMessage = message;
    showQuitDialog(Game::GetLocTxt(LKeys::LEFTTABLE), message);
}

} // namespace mindi
