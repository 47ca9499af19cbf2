// Table setup, the state machine between games, clearing and quitting, players and seats,
// hand layout, turn timers and the stake. The deal, the turns, the scoring and the computer
// player live in the other GamePlayManager*.cpp files.
#include "table/GamePlayManager.h"

#include "account/AchievementTracker.h"
#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/GameSkins.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "framework/DialogBox.h"
#include "protocol/TableTransport.h"
#include "table/GameBook.h"
#include "table/TableHud.h"
#include "table/Timer.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace mindi {

namespace {

// The device context holds this slot, not the table itself, so instance() can answer null between
// two tables while the slot stays in place.
struct LiveTable {
    GamePlayManager* table = nullptr;
};

// The first `count` characters of a UTF-8 text, ASCII letters in lower case.
std::string shortLowerName(const std::string& name, int count)
{
    std::string out;
    int chars = 0;
    for (unsigned char c : name) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The loop stops at
        // the lead byte of the character after the last wanted one, so a multi-byte character is
        // never cut in half. With a count of 7, "Jonathan" becomes "jonatha".
        bool lead = (c & 0xC0) != 0x80;
        if (lead && chars++ == count)
            break;
        out += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    }
    return out;
}

void setText(Node* n, const std::string& text)
{
    if (!n)
        return;
    if (auto* l = n->get<Label>())
        l->setText(text);
}

void setShown(Node* n, bool on)
{
    if (n)
        n->setActive(on);
}

} // namespace

void CardTapTarget::onPointerUp()
{
    // The table is looked up at the moment of the tap, so a card touched while no table is
    // registered does nothing.
    if (GamePlayManager* table = GamePlayManager::instance())
        table->onCardClicked(&node());
}

// --- life ----------------------------------------------------------------------------------

GamePlayManager::GamePlayManager()
{
    auto seed = static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    mRandomGen.seed(seed);
}

GamePlayManager::~GamePlayManager() = default;

GamePlayManager* GamePlayManager::instance()
{
    AppContext* ctx = AppContext::current();
    LiveTable* live = ctx ? ctx->find<LiveTable>() : nullptr;
    return live ? live->table : nullptr;
}

TableSettings& GamePlayManager::settings() { return TableSettings::current(); }

void GamePlayManager::setSeed(std::uint32_t seed)
{
    mRandomGen.seed(seed);
    mFixedSeed = true;
}

std::mt19937 GamePlayManager::freshGenerator()
{
    // The hidden card is drawn from a generator seeded afresh. With a fixed seed that seed
    // comes from the table's own generator, deliberately, so that the seed replays the game.
    if (mFixedSeed)
        return std::mt19937(static_cast<std::uint32_t>(mRandomGen()));
    return std::mt19937(
        static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

void GamePlayManager::awake()
{
    // Registers this table as the device's live one. A later table overwrites the entry, which is
    // why onDestroy clears it only when it still points to itself.
    context().getOrCreate<LiveTable>().table = this;
    mSettings = &TableSettings::current();
    mScene = TableSceneRefs::find(node());
    mDirector.attach(context().scheduler(), this);
    std::array<Timer*, 4> timers{};
    for (std::size_t s = 0; s < mTimers.size(); ++s) {
        Node* t = mScene.seats[s].timer;
        // Node and component are kept as a pair so that timerOf can find a seat's timer by its
        // node without a component lookup. A seat without a timer node gets a null pair, and the
        // director receives null for it.
        mTimers[s] = {t, t ? t->get<Timer>() : nullptr};
        timers[s] = mTimers[s].second;
    }
    mDirector.setTimers(timers);
    mCardsDeck = mScene.deck;
    mView.attach(context().tweens(), context().scheduler(), mScene);
    if (mScene.trumpOrigin)
        mTrumpStart = mScene.trumpOrigin->position();
}

void GamePlayManager::onEnable()
{
    auto& hudEvents = TableHudEvents::current();
    // Emptied before it is filled, so enabling twice does not leave two handlers for one event.
    // The single handlers below are replaced by assignment, and onDisable drops the same set
    // again.
    mHudHandlers.clear();
    mHudHandlers.emplace_back(hudEvents.initApp, [this] { initApp(); });
    mHudHandlers.emplace_back(hudEvents.startNewGame, [this] { createNewGame(); });
    mHudHandlers.emplace_back(hudEvents.onContinueToMainMenu, [this] { onContinueToMainMenu(); });
    mHudHandlers.emplace_back(hudEvents.onRematchRequest, [this] { sendRematchRequest(); });
    mPauseHandler = ScopedHandler<bool>(hudEvents.pauseChanged, [this](bool paused) { onPauseChanged(paused); });
    mTimeOutHandler = ScopedHandler<int>(Timer::onTimeOut(), [this](int id) { onPlayerTimedOut(id); });
    auto& cards = CardEvents::of(context());
    mDealHandler = ScopedHandler<Node*>(cards.onCardDealAnimComplete, [this](Node* go) { onCardDealComplete(go); });
    mRotationHandler = ScopedHandler<Node*>(cards.onRotationComplete, [this](Node* go) { onRotationComplete(go); });
    listenToRoom();
    mAppPauseHandler =
        ScopedHandler<bool>(context().platform().onApplicationPause, [this](bool paused) { handlePause(paused); });
}

void GamePlayManager::onDisable()
{
    mHudHandlers.clear();
    mPauseHandler.reset();
    mTimeOutHandler.reset();
    mDealHandler.reset();
    mRotationHandler.reset();
    stopListeningToRoom();
    mAppPauseHandler.reset();
}

void GamePlayManager::onDestroy()
{
    mView.shutdown();
    auto* live = context().find<LiveTable>();
    if (live && live->table == this)
        live->table = nullptr;
}

Scheduler& GamePlayManager::sched() const { return context().scheduler(); }
TweenManager& GamePlayManager::tweens() const { return context().tweens(); }
RoutineHandle GamePlayManager::run(Routine r) { return mDirector.run(std::move(r)); }
TableTransport* GamePlayManager::network() const { return TableTransport::current(); }
TableHud* GamePlayManager::hud() const { return TableHud::current(); }

TableKindRules GamePlayManager::kind() const { return TableKindRules::forTableType(cfg().mTableType); }

GamePlayManager::GameState GamePlayManager::gameState() const { return SharedTableState::current().mGameState; }
void GamePlayManager::setGameState(GameState state) { SharedTableState::current().mGameState = state; }

void GamePlayManager::onPauseChanged(bool paused)
{
    // Nobody can stop the others' clock at an online table.
    if (!kind().pauseHoldsClock || cfg().mQuitting)
        return;
    if (paused)
        mDirector.hold();
    else
        mDirector.release();
}

void GamePlayManager::setGameMode(int gameMode)
{
    cfg().mGameMode = gameMode;
    // Both the setting and the table's own mode change here. They can differ later, because
    // resetTableParams puts a hide mode table back to CHOOSE_MODE while the setting stays as it
    // is.
    mCurrentMode = modeFor(gameMode);
}

// --- start-up ------------------------------------------------------------------------------

void GamePlayManager::initApp()
{
    // The seats' played-card rotations come with the seats (seatPlayer).
    TableSettings& ts = cfg();
    ts.mTotalPlayers = NUM_OF_PLAYERS;
    ts.mQuitting = false;
    if (mScene.trumpOrigin)
        mTrumpStart = mScene.trumpOrigin->position();

    // Must come before createPlayers, which empties the player list: resetTable finds the cards to
    // recycle, and the timers to stop, through the players of the last game.
    resetTable();
    if (mCardsDeck)
        mCardsDeck->createDeck();
    mTrumpSet = false;
    mRematchRejectedShown = false;
    ts.mDeliberateQuit = false;
    hideChat();

    switch (ts.mTableType) {
    case Constants::MULTIPLAYER:
    case Constants::PRIVATE_TABLE: {
        TableTransport* net = network();
        if (!net) {
            // An online table needs the network client; without one it cannot start.
            showQuitDialog(Game::GetLocTxt(LKeys::ERROR), Game::GetLocTxt(LKeys::NONET));
            return;
        }
        // An online table starts with four placeholder players. No cards are dealt on this path;
        // it ends with the request to connect, after the players and the mode have been set up.
        createPlayers(NUM_OF_PLAYERS);
        mMultiPlayerRematch = false;
        mCurrentMode = modeFor(ts.mGameMode);
        if (ts.mTableType == Constants::MULTIPLAYER)
            showProgress(Game::GetLocTxt(LKeys::WAIITINGFORPLAYERS), 0.6);
        else
            showProgress(
                Game::GetLocTxt(ts.mJoinRoomCode.empty() ? LKeys::CREATINGPVTTABLE : LKeys::WAIITINGFORPLAYERS), 0.5);
        net->connectToTable(ts.mTableType, ts.mBets, ts.mJoinRoomCode);
        break;
    }
    default: startOfflineGame(false); break;
    }
}

void GamePlayManager::hideChat()
{
    if (TableHud* h = hud())
        h->setChatButtonVisible(false);
}

void GamePlayManager::showChat()
{
    if (TableHud* h = hud())
        h->setChatButtonVisible(true);
}

RoutineHandle GamePlayManager::startOfflineGame(bool delay) { return run(startOfflineGameRoutine(delay)); }

Routine GamePlayManager::startOfflineGameRoutine(bool delay)
{
    if (delay)
        co_await wait(10.5);
    // The deck is put in order before dealCards, which this routine calls last. Unlike
    // onTimeToShuffle, nothing here is delayed or sent to a room.
    applyShuffle();
    mCurrentMode = modeFor(cfg().mGameMode);
    cfg().mTotalPlayers = NUM_OF_PLAYERS;
    mFirstTurn = nullptr;

    createPlayers(1);
    auto fakes = getOfflinePlayers(3);
    for (std::size_t i = 0; i < fakes.size(); ++i) {
        // The local player made by createPlayers has ID 1, so the three computer players get 2, 3
        // and 4. The IDs must be set before allotSeats, because seatPlayer copies each one into
        // the timer of the seat.
        fakes[i]->mID = static_cast<int>(i) + 2;
        fakes[i]->mPhotonPlayer.reset();
        mPlayers.push_back(fakes[i]);
    }
    Player& local = *mPlayers[0];
    local.mName = PlayerProfile::playerName();
    // Set before allotSeats, which requests each player's picture and skips a player whose avatar
    // text is empty.
    local.mAvatarUrl = PlayerProfile::avatarURL();

    allotSeats();
    makeTeams();
    dealCards();
    hideChat();
}

void GamePlayManager::onTimeToShuffle()
{
    if (!mCardsDeck)
        return;
    // Where the room is the authority, the order is worked out here and sent as a message, and
    // this method applies nothing to the deck itself. Without a transport nothing is sent. Other
    // tables shuffle locally through applyShuffle.
    if (kind().roomIsAuthority) {
        if (TableTransport* net = network())
            net->send(msg::setCardIndices{mCardsDeck->shuffleIndices(mCardsDeck->mDeck, mRandomGen)});
        return;
    }
    // Still before the first pick card is taken, which is due at the same moment but later.
    mDirector.after(0.1, [this] { applyShuffle(); });
}

std::optional<CardValue> GamePlayManager::cachedCardValue(const std::string& code)
{
    // Each code is parsed once and then answered from the map. A code that cannot be parsed is not
    // stored, so it is parsed again, and gives nullopt again, on the next request.
    if (auto it = mCodeValues.find(code); it != mCodeValues.end())
        return it->second;
    auto value = parseCardCode(code);
    if (!value)
        return std::nullopt;
    mCodeValues.emplace(code, *value);
    return *value;
}

void GamePlayManager::applyShuffle()
{
    if (!mCardsDeck)
        return;
    auto order = mCardsDeck->shuffleIndices(mCardsDeck->mDeck, mRandomGen);
    // A refused order is only logged. The record below is then filled from the deck as it stands,
    // and a code that cannot be parsed is left out of it.
    if (auto r = mCardsDeck->updateDeck(order); !r)
        Game::Log(r.error(), LogType::Error);
    mRecord.dealingOrder.clear();
    for (const auto& code : mCardsDeck->mDeck)
        if (auto v = cachedCardValue(code))
            mRecord.dealingOrder.push_back(cardName(*v));
}

// --- between games -------------------------------------------------------------------------

void GamePlayManager::createNewGame()
{
    switch (cfg().mTableType) {
    case Constants::OFFLINE:
    case Constants::FAKE_MULTIPLAYER:
        // Raising this flag sends createOfflineGame down its rematch branch, and clearing
        // mCreatingNewGame lets startNextGame pass its guard, which would otherwise still be
        // closed from the previous set-up.
        mOfflineRematch = true;
        mCreatingNewGame = false;
        createOfflineGame();
        break;
    case Constants::MULTIPLAYER:
        // A press counts only while the results are showing and no online rematch is marked as
        // running. resetTableParams moves the state back to NotYet, so a press after the reset is
        // ignored.
        if (!mMultiPlayerRematch && gameState() == GameState::Results)
            createMultiplayerGame();
        break;
    case Constants::PRIVATE_TABLE: createPrivateGame(); break;
    default: break;
    }
}

void GamePlayManager::createOfflineGame()
{
    if (mOfflineRematch) {
        mCreatingNewGame = false;
        if (cfg().mTableType == Constants::FAKE_MULTIPLAYER) {
            DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::PLEASEWAIT));
            mDirector.after(0.8, [this] { startNextGame(); });
            return;
        }
        TableAds* ads = TableAds::current();
        // With an advertisement due, this path starts no game. mOfflineRematch stays true while
        // the advertisement runs, and onInterstitalAdClosed takes that as the sign to start the
        // next game.
        if (ads && ads->isInterstitialDue()) {
            DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::LOADINGAD));
            mDirector.after(0.8, [ads] { ads->showInterstitial(); });
            return;
        }
        startNextGame();
        return;
    }
    if (mCreatingNewGame)
        return;
    setUpNextGame();
}

// Steps 2 onwards of startNextGame, shared with createOfflineGame's direct path.
void GamePlayManager::setUpNextGame()
{
    // The order matters. resetTable must collect the old cards through the players before
    // createDeck makes the deck anew, and updateScores runs after the reset has zeroed the scores.
    // The player objects are kept from game to game; only their hands, hidden cards and computer
    // flags are reset.
    mOfflineRematch = false;
    mCreatingNewGame = true;
    resetTable();
    updateScores();
    resetPlayers();
    if (mCardsDeck)
        mCardsDeck->createDeck();
    allotSeats();
    onTimeToShuffle();
    dealCards();
}

void GamePlayManager::onInterstitalAdClosed()
{
    // An advertisement that closes when no rematch waits for it is ignored. The flag is lowered
    // before the delay, so a second close event within those 0.3 seconds does not queue another
    // start.
    if (!mOfflineRematch)
        return;
    mOfflineRematch = false;
    mDirector.after(0.3, [this] { startNextGame(); });
}

void GamePlayManager::startNextGame()
{
    // The loading screen goes away even when the guard below then refuses to start a game. That
    // guard lets one of several queued starts through, since setUpNextGame raises mCreatingNewGame
    // at once.
    if (DialogBox::showingLoadingScreen())
        DialogBox::HideLoadingScreen();
    if (mCreatingNewGame || cfg().mQuitting)
        return;
    setUpNextGame();
}

// --- clearing ------------------------------------------------------------------------------

void GamePlayManager::resetTable()
{
    // The timers are stopped while the players still point to their seats, since stopAllTimers
    // works through the player list. Seats without a player are not visited.
    stopAllTimers();
    clearPlayers();
    cfg().mDeliberateQuit = false;
    // Result cards the interface did not take over are still ours.
    for (Node* m : mMindiCards)
        if (m && mScene.mindiCards && m->parent() == mScene.mindiCards)
            mView.recycleCard(m);
    mMindiCards.clear();
    mThrownCards.clear();
    mDiscardPile.clear();
    mFakePlayers.clear();
    resetTableParams();
    mRecord = GameRecord{};
    mMindiOwners = {0, 0, 0, 0};
    mGameUnderWay = false;
    mAiTurnPending = 0;
    mPickStarted = mPicking = mDealAfterPick = mDealSkipped = false;
    mRevealing = nullptr;
    mCoreLive = false;
    mPendingEnd = GameEnd::None;
}

void GamePlayManager::clearPlayers()
{
    if (mPlayers.empty())
        return;
    for (auto& p : mPlayers) {
        // Hidden cards and hands join the discard pile first, so that they are recycled in one
        // pass with the cards already there. The players stay in the list with empty hands, ready
        // for the next game.
        if (p->mHiddenCard)
            mDiscardPile.push_back(p->mHiddenCard);
        p->mHiddenCard = nullptr;
        for (Node* c : p->mCards)
            mDiscardPile.push_back(c);
        p->mCards.clear();
        p->mPickCards.clear();
    }
    for (Node* c : mDiscardPile)
        mView.recycleCard(c);
    mDiscardPile.clear();
    mThrownCards.clear();
    for (Node* c : mCollected)
        mView.recycleCard(c);
    mCollected.clear();
    for (Node* c : mPickCards)
        mView.recycleCard(c);
    mPickCards.clear();
}

void GamePlayManager::resetTableParams()
{
    cfg().mDealing = false;
    if (mScene.trump) {
        // A movement still running would carry the trump away again after it has been put back, so
        // it is cancelled before the position is set.
        tweens().cancelTarget(mScene.trump);
        mScene.trump->setPosition(mTrumpStart);
        mScene.trump->setActive(false);
    }
    if (mScene.trumpSuite) {
        tweens().cancelTarget(mScene.trumpSuite);
        mScene.trumpSuite->setActive(false);
    }
    mTrumpSet = false;
    mHukumSuite = CardSymbols::None;
    mTeam1Score = mTeam2Score = 0;
    mTeam1MindiScore = mTeam2MindiScore = 0;
    mNumOfHands = 0;
    setShown(mScene.team1MindiPanel, false);
    setShown(mScene.team2MindiPanel, false);
    setShown(mScene.betPoolObject, false);
    mFirstTurn = nullptr;
    mRematchRejectedShown = false;
    mSharing = false;
    setShown(mScene.deckImage, true);
    showHideHint(false);
    // In hide mode every game begins with the choice of the card to hide, so a reset returns to
    // that stage whatever stage the last game reached.
    if (isHideMode())
        mCurrentMode = CHOOSE_MODE;
    if (TableHud* h = hud())
        h->setResultShown(false);
    mResultShownHere = false;
    setGameState(GameState::NotYet);
    if (TableTransport* net = network())
        net->setPreviousMasterId(-1);
    Game::state().onClearChatEvent.raise();
}

void GamePlayManager::resetPlayers()
{
    // Looked up before the loop changes the flags, because away from room tables localPlayer
    // recognises the person by mIsAI being false. When no local player is found, every player
    // becomes a computer player.
    const Player* local = localPlayer();
    for (auto& p : mPlayers) {
        p->mHiddenCard = nullptr;
        if (p.get() != local)
            p->mIsAI = true;
    }
}

// --- leaving -------------------------------------------------------------------------------

void GamePlayManager::refundGameNeverPlayed()
{
    // Once a game is under way the stake stays in it. Calling this twice is harmless: with 500
    // held, the first call returns 500 and clears the held amount, and the second finds 0. quitApp
    // relies on this, as both of its steps come through here.
    if (!mGameUnderWay)
        GameBook::current().refundStart();
}

void GamePlayManager::quitGame()
{
    TableSettings& ts = cfg();
    if (ts.mQuitting)
        return;
    // Raised before anything is taken down. It makes a second call return at once, and
    // startNextGame and onPauseChanged also refuse to act while it is set.
    ts.mQuitting = true;
    refundGameNeverPlayed();
    // Nothing of the game may run on while the table goes.
    mDirector.release();
    mDirector.stopAll();
    stopAllTimers();
    // Cards are destroyed here, not recycled as in clearPlayers, because the scene is about to be
    // replaced and no further game is dealt at this table.
    for (auto& p : mPlayers) {
        for (Node* c : p->mCards)
            mView.destroyCard(c);
        p->mCards.clear();
        mView.destroyCard(p->mHiddenCard);
        p->mHiddenCard = nullptr;
    }
    mThrownCards.clear();
    for (Node* c : mDiscardPile)
        mView.destroyCard(c);
    mDiscardPile.clear();
    ts.mDealing = false;
    mHukumSuite = CardSymbols::None;
    setShown(mScene.trump, false);
    mTeam1Score = mTeam2Score = mTeam1MindiScore = mTeam2MindiScore = 0;
    mNumOfHands = 0;
    ts.mJoinRoomCode.clear();
    if (TableTransport* net = network())
        net->leaveRoomAndDisconnect();
    if (TableHud* h = hud())
        h->hideAllScreens();
    AppContext& ctx = context();
    // The load replaces this scene; the call is owned by the device, not by the table.
    ctx.scheduler().after(&ctx.scenes(), 0.05,
                          [&ctx] { ctx.scenes().loadScene(Game::INTROSCENENAME, LoadSceneMode::Single); });
}

void GamePlayManager::quitApp()
{
    // The transport hears of the return to the menu before quitGame makes it leave the room and
    // disconnect.
    onContinueToMainMenu();
    quitGame();
}

void GamePlayManager::onContinueToMainMenu()
{
    refundGameNeverPlayed();
    if (TableTransport* net = network())
        net->onContinueToMainMenu();
}

void GamePlayManager::sendRematchRequest()
{
    // Offline there is no transport, and online the local player may not be identified yet; in
    // both cases no request goes out.
    if (TableTransport* net = network())
        if (Player* local = localPlayer())
            net->send(msg::rematchRequest{local->mID});
}

void GamePlayManager::showQuitDialog(const std::string& title, const std::string& message)
{
    noteDialog(title, message);
    run(showQuitDialogRoutine(title, message));
}

Routine GamePlayManager::showQuitDialogRoutine(std::string title, std::string message)
{
    // The title and message are taken by value because the routine is still waiting after its
    // caller has returned. The usual wait is 0.5 seconds, and 0.7 when a pause or loading screen
    // has to go away first.
    double delay = 0.5;
    if (TableHud* h = hud(); h && h->gamePaused()) {
        h->TogglePauseScreen();
        delay = 0.7;
    }
    if (DialogBox::showingLoadingScreen()) {
        DialogBox::HideLoadingScreen();
        delay = 0.7;
    }
    // Both arguments are ignored: however this dialog is closed, the table is left.
    auto onClose = [this](bool, bool) { quitGame(); };
    if (!DialogBox::showingDialog()) {
        co_await wait(delay);
        DialogBox::Show(title, message, Game::GetLocTxt(LKeys::OK), onClose);
        co_return;
    }
    // A dialog that is already open is cancelled first, and the new one follows half a second
    // later. This path does not use the delay chosen above.
    DialogBox::CloseDialogWithCancelCallback();
    co_await wait(0.5);
    DialogBox::Show(title, message, Game::GetLocTxt(LKeys::OK), onClose);
}

RoutineHandle GamePlayManager::showProgress(const std::string& msg, double delay)
{
    // At most one progress message waits at a time: a newer one replaces one whose delay is still
    // running. hideProgress stops the same handle, so a message hidden during its delay does not
    // appear afterwards.
    mDirector.stop(mPendingProgress);
    mPendingProgress = run(showProgressRoutine(msg, delay));
    return mPendingProgress;
}

Routine GamePlayManager::showProgressRoutine(std::string msg, double delay)
{
    co_await wait(delay);
    setText(mScene.progressMsg, msg);
    setShown(mScene.progressDlg, true);
    mShowingProgress = true;
}

void GamePlayManager::hideProgress()
{
    mDirector.stop(mPendingProgress);
    setShown(mScene.progressDlg, false);
    mShowingProgress = false;
}

void GamePlayManager::showAllPlayers(bool show)
{
    for (auto& seat : mScene.seats)
        setShown(seat.seat, show);
}

void GamePlayManager::playSound(int whichSound)
{
    // An index outside the list of clips is silent, so a table with fewer clips than sound numbers
    // still plays.
    if (!mIsSoundEnabled || whichSound < 0 || whichSound >= static_cast<int>(mSoundClips.size()))
        return;
    TableView::playClip(mSoundClips[static_cast<std::size_t>(whichSound)]);
}

// --- players and seats ---------------------------------------------------------------------

void GamePlayManager::seatPlayer(Player& player, int s)
{
    // Sitting down means copying the seat's nodes into the player, so a player can be moved by
    // calling this again with another seat. Hand, team and ID are not touched. The seat number
    // must be a valid index, as it is not checked here.
    const SeatRefs& seat = mScene.seats[s];
    player.mSeatPosition = seat.hand;
    player.mPickPosition = seat.pick;
    player.mDiscardLocation = seat.discard;
    player.mDiscardAngle = {0, 0, layout::DISCARD_ANGLE[s]};
    // YOU and TOP share one target, and the two other seats share the other.
    player.mTeamLocation = (s == YOU || s == TOP) ? mScene.yourBase : mScene.rightPlayerTarget;
    player.mHiddenCardPosition = seat.hidden;
    player.mPlayerNameText = seat.name;
    player.mProfile = seat.picture;
    player.mTimer = seat.timer;
    player.mTurnTimer = seat.turnSign;
    player.mTurnIndicator = seat.turnIndicator;
    player.mTurnIndicatorTop = seat.turnIndicatorTop;
    player.mTurnIndicatorBottom = seat.turnIndicatorBottom;
    player.mHandsText = seat.tricks;
    player.mMindiPanel = seat.mindiBadge;
    player.mMindiText = seat.mindiText;
    player.mMindiAnim = seat.mindiAnim;
    player.mMindiCotAnim = seat.mindiCotAnim;
    // Comes after mTimer is assigned, because timerOf finds the timer through that node. The
    // player's ID must already be final, since the timer keeps a copy of it.
    if (Timer* t = timerOf(&player))
        t->mId = player.mID;
}

void GamePlayManager::createPlayers(int playerCount)
{
    mPlayers.clear();
    for (int i = 0; i < playerCount; ++i) {
        auto p = std::make_shared<Player>(true);
        // IDs and seat IDs count from 1 and positions from 0. The first player is the local
        // person, with the profile's name, and the others are computer players with names from the
        // list, which starts again when it runs out.
        p->mID = i + 1;
        p->mSeatID = i + 1;
        p->mPlayerPosition = i;
        p->mName = playerNames[i % playerNames.size()];
        seatPlayer(*p, i % NUM_OF_PLAYERS);
        if (i == 0) {
            p->mName = PlayerProfile::playerName();
            p->mIsAI = false;
        } else {
            p->mIsAI = true;
        }
        setText(p->mPlayerNameText, p->mName);
        mPlayers.push_back(std::move(p));
    }
}

std::vector<GamePlayManager::PlayerPtr> GamePlayManager::getOfflinePlayers(int reqCount)
{
    mFakePlayers.clear();
    for (int i = 0; i < reqCount; ++i) {
        auto p = std::make_shared<Player>();
        // Skips entry 0, which createPlayers uses for the first player, so three players take
        // entries 1, 2 and 3. Name and picture share the index, so playerAvatars needs at least as
        // many entries as playerNames.
        std::size_t k = static_cast<std::size_t>(i + 1) % playerNames.size();
        p->mName = playerNames[k];
        p->mAvatarUrl = std::to_string(playerAvatars[k]);
        p->mIsAI = true;
        mFakePlayers.push_back(std::move(p));
    }
    return mFakePlayers;
}

std::vector<GamePlayManager::PlayerPtr> GamePlayManager::getRandomPlayers(int reqCount)
{
    constexpr int PROFILES = static_cast<int>(Constants::PROFILE_TO_NAME_MAP.size());
    for (int i = 0; i < reqCount; ++i) {
        // Once every profile has sat at this table the record starts afresh, so the draw ends.
        if (static_cast<int>(mRandomIds.size()) >= PROFILES)
            mRandomIds.clear();
        int k;
        do {
            k = uniformInt(mRandomGen, 0, PROFILES);
        } while (std::find(mRandomIds.begin(), mRandomIds.end(), k) != mRandomIds.end());
        mRandomIds.push_back(k);
        Game::Log("profID: " + std::to_string(k));
        auto p = std::make_shared<Player>();
        p->mName = std::string(Constants::PROFILE_TO_NAME_MAP[k]);
        p->mAvatarUrl = std::to_string(k);
        p->mChips = 500LL * k;
        p->mProfPicId = k;
        mFakePlayers.push_back(std::move(p));
    }
    return mFakePlayers;
}

void GamePlayManager::allotSeats()
{
    const int count = static_cast<int>(mPlayers.size());
    if (count == 0)
        return;
    // The seats are filled in list order beginning with the local player, so each device shows its
    // own person in the first seat while the order round the table stays the same. If that person
    // is at index 2 of four, seats 0 to 3 get players 2, 3, 0 and 1. With no match, the order
    // starts at index 0.
    int start = 0;
    if (kind().seatsFromRoomIdentity)
        if (TableTransport* net = network())
            if (auto me = net->localIdentity())
                for (int i = 0; i < count; ++i)
                    if (mPlayers[i]->mPhotonPlayer && *mPlayers[i]->mPhotonPlayer == *me) {
                        start = i;
                        break;
                    }
    for (int s = 0; s < std::min(count, NUM_OF_PLAYERS); ++s) {
        Player& p = *mPlayers[(start + s) % count];
        seatPlayer(p, s);
        // Only the label is shortened and put in lower case; mName keeps the full name.
        setText(p.mPlayerNameText, shortLowerName(p.mName, 7));
        setShown(p.mProfile, true);
        requestPicture(p);
    }
}

void GamePlayManager::requestPicture(Player& player)
{
    if (player.mAvatarUrl.empty())
        return;
    // The picture may arrive after the player has gone, so the callback holds a weak reference and
    // drops the image in that case. A player who is not in mPlayers leaves it empty, and the
    // callback then shows nothing.
    std::weak_ptr<Player> weak;
    for (auto& p : mPlayers)
        if (p.get() == &player)
            weak = p;
    auto show = [weak](const std::string& image) {
        if (auto p = weak.lock())
            p->loadPic(image);
    };
    if (&player == localPlayer() && kind().localPictureFromProfile) {
        PlayerProfile::GetLocalPlayerProfileImage(show);
        return;
    }
    const std::string& url = player.mAvatarUrl;
    bool number = std::all_of(url.begin(), url.end(), [](unsigned char c) { return std::isdigit(c); });
    // A short number picks a built-in guest avatar, wrapping round the list: "12" with five
    // avatars gives index 2. Below six digits the value is at most 99999, so stoi cannot overflow.
    // Longer numbers and other texts go to GetProfileImage.
    if (number && url.size() < 6) {
        const auto& avatars = GameSkinData::currentGameData().guestAvatars();
        std::size_t n = static_cast<std::size_t>(std::stoi(url));
        if (!avatars.empty())
            player.loadPic(avatars[n % avatars.size()]);
        return;
    }
    PlayerProfile::GetProfileImage("", url, show);
}

Player* GamePlayManager::localPlayer() const
{
    // At a room table several players may be people, so the computer flag cannot tell which one is
    // local and the room identity decides. The answer is null until that identity is known and
    // matches a player, so callers must check it.
    if (kind().seatsFromRoomIdentity) {
        if (TableTransport* net = network())
            if (auto me = net->localIdentity())
                for (auto& p : mPlayers)
                    if (p->mPhotonPlayer && *p->mPhotonPlayer == *me)
                        return p.get();
        return nullptr;
    }
    for (auto& p : mPlayers)
        if (!p->mIsAI)
            return p.get();
    return nullptr;
}

Player* GamePlayManager::playerById(int id) const
{
    for (auto& p : mPlayers)
        if (p->mID == id)
            return p.get();
    return nullptr;
}

Player* GamePlayManager::partnerOf(const Player* player) const
{
    if (!player)
        return nullptr;
    // Takes the first other player with the same team ID, so it depends on the teams having been
    // set.
    for (auto& p : mPlayers)
        if (p.get() != player && p->mTeamId == player->mTeamId)
            return p.get();
    return nullptr;
}

Player* GamePlayManager::playerOfCard(const Node* card) const
{
    for (auto& p : mPlayers)
        if (handContains(*p, card))
            return p.get();
    return nullptr;
}

bool GamePlayManager::handContains(const Player& player, const Node* card) const
{
    // Compares node addresses, not card values; a null card is in no hand.
    return card && std::find(player.mCards.begin(), player.mCards.end(), card) != player.mCards.end();
}

void GamePlayManager::removeFromHand(Player& player, const Node* card)
{
    // The remaining cards keep their order, and a card that is not in the hand changes nothing.
    auto it = std::find(player.mCards.begin(), player.mCards.end(), card);
    if (it != player.mCards.end())
        player.mCards.erase(it);
}

// --- hands ---------------------------------------------------------------------------------

void GamePlayManager::sort(Player& player)
{
    // A hand that lost a card keeps its order; sort only what is out of order.
    bool ordered = true;
    // A hand is in order when the suit index never falls and, within one suit, the rank never
    // falls: 5 then 9 of a suit passes, 9 then 5 does not. A node without a card counts as out of
    // order and leaves the hand to sortBySuitOrder.
    CardValue last{};
    for (std::size_t i = 0; i < player.mCards.size() && ordered; ++i) {
        const Card* c = Player::getCardComponent(player.mCards[i]);
        if (!c) {
            ordered = false;
            break;
        }
        CardValue v = c->cardValue();
        if (i > 0 && (suitIndex(v.symbol) < suitIndex(last.symbol) || (v.symbol == last.symbol && v.rank < last.rank)))
            ordered = false;
        last = v;
    }
    if (!ordered)
        sortBySuitOrder(player);
}

void GamePlayManager::sort()
{
    // The local hand follows a different order from the one above: its suits are grouped as they
    // first occur. The nodes do not move until sortAndSwapCardPositions lays the hand out.
    if (Player* local = localPlayer())
        sortByFirstOccurrence(*local);
}

void GamePlayManager::sortAndSwapCardPositions()
{
    Player* local = localPlayer();
    if (!local || !local->mSeatPosition)
        return;
    // Lays the cards out in the order the hand already has; any sorting must be done before.
    mView.layOutHand(local->mSeatPosition, local->mCards);
}

void GamePlayManager::sortAndSwapCardPositions(Player* player)
{
    if (!player)
        return;
    if (player == localPlayer()) {
        sortAndSwapCardPositions();
        return;
    }
    // Another player's cards are stacked at the origin of their parent and hidden, with the
    // drawing order taken from the hand. Each card's running tween is cancelled first, as it could
    // otherwise change the card after these values are set.
    for (std::size_t i = 0; i < player->mCards.size(); ++i) {
        Node* c = player->mCards[i];
        if (Card* card = c->get<Card>())
            tweens().cancelTarget(card);
        c->setPosition({0, 0});
        c->setScale({1, 1});
        c->setRotation(0);
        c->setOrder(static_cast<int>(i));
        c->setActive(false);
    }
}

void GamePlayManager::sortCardPositions(Player* player)
{
    if (!player)
        return;
    std::weak_ptr<Player> weak;
    for (auto& p : mPlayers)
        if (p.get() == player)
            weak = p;
    // The hand is read when the delay ends, so cards gained or lost in between are taken into
    // account. If the player has gone by then, or was not in the list to begin with, nothing
    // happens.
    mDirector.after(0.1, [this, weak] {
        auto p = weak.lock();
        if (!p)
            return;
        if (p.get() == localPlayer()) {
            if (!p->mCards.empty())
                sortAndSwapCardPositions();
        } else {
            sortAndSwapCardPositions(p.get());
        }
    });
}

// --- card movement -------------------------------------------------------------------------

// --- turn timers ---------------------------------------------------------------------------

Timer* GamePlayManager::timerOf(const Player* player) const
{
    if (!player || !player->mTimer)
        return nullptr;
    // The pairs gathered in awake answer for the four seats; the component lookup at the end
    // serves a timer node that is not among them.
    for (const auto& [node, timer] : mTimers)
        if (node == player->mTimer)
            return timer;
    return player->mTimer->get<Timer>();
}

void GamePlayManager::startTimer(int playerID, float time)
{
    Player* p = playerById(playerID);
    if (!p)
        return;
    // A seat without a timer still shows whose turn it is; an unknown player ID does neither.
    if (Timer* t = timerOf(p))
        t->start(time);
    showPlayerTurnIndicator(p, true);
}

void GamePlayManager::stopTimer(int playerID)
{
    Player* p = playerById(playerID);
    if (!p)
        return;
    Timer* timer = timerOf(p);
    // Nothing of this seat's turn is showing: nothing to stop.
    auto off = [](const Node* n) { return !n || !n->activeSelf(); };
    // A missing node counts as off. All the parts must be off before the rest is skipped, because
    // a timer that has run down may still have its indicators showing.
    if (timer && !timer->coolingDown && off(p->mTimer) && off(p->mTurnIndicator) && off(p->mTurnTimer) &&
        off(p->mTurnIndicatorTop) && off(p->mTurnIndicatorBottom)) {
        timer->onlineTimer = 0;
        return;
    }
    TableView::showInGroup(p->mTurnIndicator, false);
    if (Timer* t = timerOf(p)) {
        t->onlineTimer = 0;
        t->stop();
        showPlayerTurnIndicator(p, false);
    }
}

void GamePlayManager::stopAllTimers()
{
    for (auto& p : mPlayers)
        stopTimer(p->mID);
}

void GamePlayManager::showPlayerTurnIndicator(Player* player, bool state)
{
    if (!player)
        return;
    auto shown = [](const Node* n) { return n && n->activeSelf(); };
    // All four parts must be showing for the early return. If one is missing or hidden, everything
    // is set again, which repairs a half-shown state.
    if (state && shown(player->mTurnIndicator) && shown(player->mTurnTimer) && shown(player->mTurnIndicatorTop) &&
        shown(player->mTurnIndicatorBottom))
        return; // already showing, and the sign already spins
    TableView::showInGroup(player->mTurnIndicator, state);
    TableView::showInGroup(player->mTurnIndicatorTop, state);
    TableView::showInGroup(player->mTurnIndicatorBottom, state);
    if (Node* sign = player->mTurnTimer) {
        // Whether the sign spins is read before it is shown or hidden, and a spin is started only
        // when none runs, so repeated calls do not stack spins on one sign.
        bool spinning = tweens().hasTweens(sign);
        TableView::showInGroup(sign, state);
        if (state && !spinning)
            mView.startSpin(*sign);
        else if (!state && spinning)
            mView.stopSpin(*sign);
    }
}

void GamePlayManager::onPlayerTimedOut(int playerId)
{
    // While this is set, tapAsComputerWould does not tap. The computer and offline branches below
    // lower it again once they have dealt with the time-out; the online branch for the person's
    // own turn leaves it set.
    mTimedOut = true;
    if (kind().roomIsAuthority) {
        TableTransport* net = network();
        // Each device that gets the time-out reports it to its transport, whoever's turn ran out.
        // Which device plays the card is decided separately below.
        if (net)
            net->onPlayerTimedOut(playerId);
        Player* p = playerById(playerId);
        Player* me = localPlayer();
        // A person's own client plays for the person; the master for a computer player's seat
        // nobody is away from.
        if (p && p == me && !mCardClicked && mTurn == p) {
            // Set before the card is played, because the condition above tests it: a repeated
            // time-out for the same turn then does not play a second card.
            mCardClicked = true;
            playYourTurnonTimeOut(p);
            stopTimer(p->mID);
        } else if (p && net && net->isMasterClient() && p->mIsAI && !p->mPaused && mTurn == p) {
            mTimedOut = false;
            playAITurn(0);
        }
        return;
    }
    Player* local = localPlayer();
    // Offline only the local person's time-out is handled here; one that carries another player's
    // ID merely leaves mTimedOut set.
    if (local && local->mID == playerId && !mCardClicked) {
        mCardClicked = true;
        playYourTurnonTimeOut(local);
        stopTimer(local->mID);
        mTimedOut = false;
    }
}

RoutineHandle GamePlayManager::playYourTurnonTimeOut(Player* local) { return run(playYourTurnonTimeOutRoutine(local)); }

Routine GamePlayManager::playYourTurnonTimeOutRoutine(Player* /*local*/)
{
    // The same code that plays for computer players makes the person's move. The hand is sorted
    // and laid out again 0.55 seconds later, to close the gap the played card leaves.
    playAITurn(0.2);
    co_await wait(0.55);
    sort();
    sortAndSwapCardPositions();
}

// --- stake ---------------------------------------------------------------------------------

void GamePlayManager::showBetPool()
{
    // The pool is four stakes, multiplied in 64 bits: a stake of 1,000,000,000 gives
    // 4,000,000,000, which would not fit in a 32-bit int.
    setText(mScene.betPool, std::to_string(4LL * cfg().mBets));
    setShown(mScene.betPoolObject, true);
}

RoutineHandle GamePlayManager::placeYourChips() { return run(placeYourChipsRoutine()); }

Routine GamePlayManager::placeYourChipsRoutine()
{
    // Guards against a second run: the flag goes up before the first wait, so a call that arrives
    // while the coins still move ends at once.
    if (mPlacedAlready)
        co_return;
    mPlacedAlready = true;
    co_await wait(0.3);
    std::array<Vec2, 4> home{};
    Node* target = mScene.betPosition;
    for (int s = 0; s < NUM_OF_PLAYERS; ++s) {
        Node* coin = mScene.seats[s].coin;
        if (!coin)
            continue;
        TableView::showInGroup(coin, true);
        // The starting place is noted before the movement begins, so that the coin can be put back
        // for the next game.
        home[s] = coin->position();
        // The point (0, 0) is converted into the space of the coin's parent, because coins are
        // moved in local coordinates. The same holds for the destination, which falls back to this
        // middle point when there is no bet position or no parent.
        Vec2 mid = coin->parent() ? coin->parent()->toLocal({0, 0}) : Vec2{0, 0};
        Vec2 dest = target && coin->parent() ? TableView::positionIn(*target, *coin->parent()) : mid;
        tweens().move(*coin, mid, 0.4).onComplete([this, coin, dest, target] {
            tweens().move(*coin, dest, 0.3).onComplete([coin, target] {
                if (target)
                    target->setActive(true);
                TableView::showInGroup(coin, false);
            });
        });
        playSound(COIN_JIGGLE);
    }
    // The two legs take 0.4 and 0.3 seconds, so after one second the coins have arrived and been
    // hidden, and returning them to their places is not seen. A shorter wait would move them in
    // the middle of their flight.
    co_await wait(1.0);
    for (int s = 0; s < NUM_OF_PLAYERS; ++s)
        if (Node* coin = mScene.seats[s].coin)
            coin->setPosition(home[s]);
}

} // namespace mindi
