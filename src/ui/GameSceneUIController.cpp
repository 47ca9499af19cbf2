/*
 * Drives the interface over the card table: the pause screen, the result card with its next-game
 * offer, and the way out to the intro scene. A finished game enters through showResults, which
 * ends any pause, asks for the result screen, fills the card and lets prepareTableForNextMatch
 * choose the offer by table type. A countdown or the new-game button then leads through
 * beginNextGame, which clears the card before the table hears startNewGame. Work that takes time
 * runs as routines under one owner key, so onDestroy can stop them together. Screen changes made
 * by the game wait in requestScreen for a running slide to end.
 */
#include "ui/GameSceneUIController.h"

#include "account/Currency.h"
#include "account/PlayerProfile.h"
#include "cards/Card.h"
#include "cards/CardTemplate.h"
#include "cards/Constants.h"
#include "cards/Deck.h"
#include "cards/Player.h"
#include "config/Game.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"
#include "framework/DialogBox.h"
#include "framework/ExtensionUtils.h"
#include "framework/KeyframePlayer.h"
#include "framework/Theme.h"
#include "services/SoundManager.h"
#include "ui/HudServices.h"
#include "ui/ResultCard.h"
#include "ui/RichLabel.h"
#include "ui/UIChatPopup.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mindi {

namespace {

// Each level-up adds one step to all three of these, see OnExperienceChanged; the ids must match
// those the achievement tracker knows.
constexpr std::array<const char*, 3> LEVEL_ACHIEVEMENTS = {"completelevel2", "completelevel5", "completelevel10"};

// FAKE_MULTIPLAYER is left out on purpose of the test: such a table gets the countdown of an
// online game, but no online pause note and no search for a relay player.
bool onlineTable(int tableType) { return tableType == Constants::MULTIPLAYER || tableType == Constants::PRIVATE_TABLE; }

// Accepts null, so a scene reference the builder left unset simply has no effect.
void setActive(Node* n, bool on)
{
    if (n)
        n->setActive(on);
}

// Null both when the path leads nowhere and when the node there carries no Label, so callers need
// a single check.
Label* labelAt(Node& root, std::string_view path)
{
    Node* n = root.find(path);
    return n ? n->get<Label>() : nullptr;
}

void destroyChildren(Node* n)
{
    if (!n)
        return;
    for (const auto& child : n->children())
        child->destroy();
}

// Selects the sequence without playing it, which is how stopAllAnimations puts the card's
// animations back for the next result.
void firstFrame(KeyframePlayer* player, const char* sequence)
{
    if (player)
        player->select(sequence);
}

void playFromStart(KeyframePlayer* player, const char* sequence)
{
    if (player)
        player->play(sequence);
}

} // namespace

// --- start-up and the back key ------------------------------------------------------------

void GameSceneUIController::InitApp()
{
    // The base class sets itself up before the first ShowScreen.
    UIController::InitApp();
    ShowScreen(UIScreens::GameplayScreen);
    if (gamePlayScreenCoinsLabel)
        gamePlayScreenCoinsLabel->setText(std::to_string(PlayerProfile::totalCoins()));
    mResultShown = false;
    refreshTickMarks();
    // The HUD is registered before initApp is raised, so a listener that reaches for
    // TableHud::current() during the event already finds this controller.
    TableHud::setCurrent(this);
    TableHudEvents::current().initApp.raise();
}

// Handles one layer per key press, topmost first: an open dialog is cancelled, then open windows
// close, and only then does the key act on the screen itself. While the table is quitting, dialogs
// and windows still react but the screen does not.
void GameSceneUIController::HandleBack()
{
    UIController::HandleBack();
    Game::Log(std::string("HandleBack ") + uiScreenName(Game::uiScreen()));
    if (DialogBox::showingDialog()) {
        DialogBox::CloseDialogWithCancelCallback();
        return;
    }
    if (IsAnyWindowOpen()) {
        HideAllWindows(false);
        return;
    }
    if (TableSettings::current().mQuitting)
        return;
    const UIScreens screen = Game::uiScreen();
    // Relies on the order of the UIScreens values: screens up to MainMenuScreen and from
    // GameOverScreen onwards ask whether to quit, those in between toggle the pause. A new enum
    // value has to be placed with this in mind.
    if (screen <= UIScreens::MainMenuScreen || screen >= UIScreens::GameOverScreen)
        QuitGame();
    else
        TogglePauseScreen();
}

void GameSceneUIController::TogglePauseScreen()
{
    // The press is ignored during a slide. Flipping mGamePaused while the screen change is refused
    // would leave the flag and the visible screen telling different things.
    if (screenTransitionRunning())
        return;
    mGamePaused = !mGamePaused;
    if (mGamePaused) {
        // The chat would stand over the pause screen's buttons.
        HideChatWindow();
        refreshTickMarks();
        // Where the game cannot stop for one player, the screen says so.
        setActive(mPauseOnlineNote, onlineTable(TableSettings::current().mTableType));
    }
    ShowScreen(mGamePaused ? UIScreens::PauseScreen : UIScreens::GameplayScreen, {}, false);
    // The table learns of the pause only through this event; the flag itself is read through
    // gamePaused().
    TableHudEvents::current().pauseChanged.raise(mGamePaused);
}

// Reads the stored preferences instead of flipping the marks, so the ticks follow the settings
// even when these changed elsewhere.
void GameSceneUIController::refreshTickMarks()
{
    setActive(toggleMusicTickMark, PlayerPreference::isMusicEnabled());
    setActive(toggleSFXTickMark, PlayerPreference::isSFXEnabled());
}

// --- leaving the table ------------------------------------------------------------------

void GameSceneUIController::QuitGame()
{
    DialogBox::Show(Game::GetLocTxt(LKeys::QUIT), Game::GetLocTxt(LKeys::QUITCONFIRMATION),
                    Game::GetLocTxt(LKeys::QUIT), Game::GetLocTxt(LKeys::CANCEL), [this](bool response, bool) {
                        // The callback does nothing on a refusal, so cancelling leaves the game as
                        // it was.
                        if (response)
                            onQuitConfirmed();
                    });
}

void GameSceneUIController::onQuitConfirmed()
{
    // Set before anything else, so that from here on HandleBack no longer toggles the pause or
    // asks to quit a second time.
    TableSettings::current().mQuitting = true;
    AdvertisingService* ads = HudServices::current().ads;
    if (ads && ads->goodTimeToShowInterstitial()) {
        DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::LOADINGAD), false);
        // The loading screen stands for QUIT_DELAY before the ad is requested. With quitRoutine's
        // own delay the way out through an ad takes at least 0.8 + 0.8 = 1.6 seconds.
        context().scheduler().after(owner(), QUIT_DELAY, [this] {
            // The service is looked up again because it may have been replaced or removed during
            // the delay; the quit goes on without it.
            if (AdvertisingService* later = HudServices::current().ads)
                later->ShowInterstitial(false);
            quitForGood();
        });
        return;
    }
    quitForGood();
}

void GameSceneUIController::quitForGood()
{
    DialogBox::ShowLoadingScreen(Game::GetLocTxt(LKeys::PLEASEWAIT), false);
    // A second call while the routine runs changes nothing, so only one routine leads out of the
    // scene at a time.
    if (!mQuit.running())
        mQuit = context().scheduler().start(owner(), quitRoutine());
}

Routine GameSceneUIController::quitRoutine()
{
    co_await wait(QUIT_DELAY);
    // A close asked for while another transition runs would be dropped, and with it the way out.
    co_await waitUntil([this] { return !screenTransitionRunning(); });
    // The event is raised before the scene load is asked for, while the table's listeners are
    // still there to hear it.
    HideScreen(UIScreens::PauseScreen, false, [this] {
        TableHudEvents::current().onContinueToMainMenu.raise();
        loadIntroScene();
    });
}

// The direct way out, without delay or closing screen, used when the not-enough-coins dialog
// closes.
void GameSceneUIController::ContinueToMenu()
{
    TableHudEvents::current().onContinueToMainMenu.raise();
    loadIntroScene();
}

void GameSceneUIController::loadIntroScene()
{
    // Quit routine and dialog can both arrive here; mLeaving lets the first one load the scene and
    // is not reset, since the controller goes with its scene.
    if (mLeaving)
        return;
    mLeaving = true;
    context().scenes().loadScene(Game::INTROSCENENAME, LoadSceneMode::Single);
}

// --- the result card --------------------------------------------------------------------

Player* GameSceneUIController::findLocalPlayer(const std::vector<Player*>& players) const
{
    // An empty list gives null, which showResults turns into local team 0, meaning no seat belongs
    // to this device.
    if (players.empty())
        return nullptr;
    if (onlineTable(TableSettings::current().mTableType)) {
        for (Player* p : players)
            if (p && p->mPhotonPlayer && p->mPhotonPlayer->isLocal)
                return p;
    }
    // Also reached at an online table when no player is marked as local, so the first of the list
    // stands in there too.
    return players.front();
}

// Translates the older argument list into a GameResult and hands it to the other overload, so both
// ways of reporting a game fill the card through the same code.
void GameSceneUIController::showResults(const std::vector<Player*>& players, int winningTeam,
                                        const std::vector<Node*>& mindiCardObjects, int winningHands, int losingHands,
                                        Node* /*playerTemplate*/)
{
    GameResult r;
    Player* local = findLocalPlayer(players);
    // Seats keep the index of the player list, null players included as untouched seats;
    // showScoreCard relies on that to find the local player again.
    for (std::size_t i = 0; i < players.size() && i < r.seats.size(); ++i)
        if (const Player* p = players[i])
            r.seats[i] = {p->mID, p->mName, p->mAvatarUrl, p->mTeamId, p == local};
    const int losers = winningTeam == 1 ? 2 : 1;
    // Teams are numbered 1 and 2, the arrays from 0. If team 2 wins 8 hands to 5, tricks becomes
    // 5, 8. Any other team number would index outside the array, so the scores then stay at their
    // defaults.
    if (winningTeam == 1 || winningTeam == 2) {
        r.scores.tricks[winningTeam - 1] = winningHands;
        r.scores.tricks[losers - 1] = losingHands;
    }
    for (std::size_t i = 0; i < mindiCardObjects.size() && i < r.mindiOwners.size(); ++i)
        if (const Card* card = mindiCardObjects[i] ? mindiCardObjects[i]->get<Card>() : nullptr)
            r.mindiOwners[static_cast<std::size_t>(suitIndex(card->mSymbol))] = card->mPlayerId;
    const int mindis = countWinningMindis(mindiCardObjects, winningTeam);
    if (winningTeam == 1 || winningTeam == 2) {
        r.scores.mindis[winningTeam - 1] = mindis;
        // The four tens are shared out between the teams: 6 marked cards count as 3 mindis for the
        // winners, which leaves 4 - 3 = 1 for the others.
        r.scores.mindis[losers - 1] = MINDIS_IN_GAME - mindis;
    }
    r.winningTeam = winningTeam;
    r.localTeam = local ? local->mTeamId : 0;
    r.stake = TableSettings::current().mBets;
    if (r.localWon()) {
        // The payout contains the player's own stake: with a stake of 100 it is 200. A loss leaves
        // payout and experience at their defaults.
        r.payout = 2 * r.stake;
        r.experience = GameResult::WIN_EXPERIENCE;
    }
    showResults(r, players);
}

void GameSceneUIController::showResults(const GameResult& result, const std::vector<Player*>& players)
{
    // The entries come from this scene's own template: the engine cannot copy a node, so a
    // template object of the table would be of no use here.
    Game::Log("ShowResults");
    mResultShown = true;
    // A game can end while the pause screen is up. The pause is lifted here and announced, or the
    // table would still believe itself paused under the result card.
    if (mGamePaused) {
        mGamePaused = false;
        TableHudEvents::current().pauseChanged.raise(false);
    }
    // Requested rather than shown directly, because a slide may be running; the card is filled
    // meanwhile without waiting for it.
    requestScreen(UIScreens::GameOverScreen);
    showScoreCard(result, players);
    // A celebration left from an earlier result is stopped first, otherwise two routines would
    // start the same animations at different times.
    context().scheduler().stop(mCelebration);
    mCelebration = context().scheduler().start(owner(), celebrationRoutine());
}

// The crowns start one second after the result, trophy and blast after two. References the scene
// does not have are passed over.
Routine GameSceneUIController::celebrationRoutine()
{
    co_await wait(CELEBRATION_STEP);
    playFromStart(mWinningCrownAnimation1, CROWN_SEQUENCE);
    playFromStart(mWinningCrownAnimation2, CROWN_SEQUENCE);
    co_await wait(CELEBRATION_STEP);
    playFromStart(mWinningTrophy, TROPHY_SEQUENCE);
    playFromStart(mWinBlast, BLAST_SEQUENCE);
}

// The division drops a remainder, so an odd number of marked cards, say 5, counts as 2.
int GameSceneUIController::countWinningMindis(const std::vector<Node*>& mindiCardObjects, int winningTeam)
{
    int count = 0;
    for (Node* n : mindiCardObjects)
        if (Card* card = n ? n->get<Card>() : nullptr; card && card->mPlayerId == winningTeam)
            ++count;
    return count / 2;
}

// The amount is written without a sign, since the won or lost sentence already tells the
// direction: a balance of -500 puts 500 in place of {0}. A translation without the placeholder is
// shown as it is.
std::string GameSceneUIController::outcomeLine(const GameResult& result)
{
    if (result.localTeam == 0)
        return {};
    const int coins = result.coinBalance();
    std::string text = Game::GetLocTxt(result.localWon() ? LKeys::RESULTWON : LKeys::RESULTLOST);
    const std::string amount = std::to_string(coins < 0 ? -coins : coins);
    if (auto at = text.find("{0}"); at != std::string::npos)
        text.replace(at, 3, amount);
    return text;
}

// Splits the players by team, fills both halves and ends by offering the next game. Entries and
// cards are added to what the rows hold, so an earlier result has to be cleared with
// destroyAllUnwantedThings first.
void GameSceneUIController::showScoreCard(const GameResult& result, const std::vector<Player*>& players)
{
    std::vector<Player*> winners, losers;
    mLocalPlayer = nullptr;
    for (std::size_t i = 0; i < players.size(); ++i) {
        Player* p = players[i];
        // Null players are dropped here because setPlayers dereferences each pointer it gets.
        if (!p)
            continue;
        (p->mTeamId == result.winningTeam ? winners : losers).push_back(p);
        if (i < result.seats.size() && result.seats[i].local)
            mLocalPlayer = p;
    }
    const int defeated = result.winningTeam == 1 ? 2 : 1;
    // Must be set before setPlayers runs, which compares each player's team with it to pick the
    // bar colour.
    mLocalTeam = result.localTeam;
    if (mWinningTeam)
        setPlayers(*mWinningTeam, winners, result.mindisOf(result.winningTeam), result.tricksOf(result.winningTeam));
    if (mDefeatedTeam)
        setPlayers(*mDefeatedTeam, losers, result.mindisOf(defeated), result.tricksOf(defeated));
    setActive(mWinningMindiPanel, true);
    setActive(mDefeatedMindiPanel, true);
    placeMindiCards(result);
    if (mOutcomeText) {
        const std::string line = outcomeLine(result);
        mOutcomeText->setText(line);
        mOutcomeText->setColor(result.localWon() ? theme::GOLD_LIGHT : theme::CREAM_DARK);
        // An empty line means no seat is the device's own; the node is hidden then instead of
        // showing a blank text.
        mOutcomeText->node().setActive(!line.empty());
    }
    prepareTableForNextMatch();
}

std::string GameSceneUIController::entryName(const std::string& name)
{
    return ExtensionUtils::Truncate(ExtensionUtils::toUpper(name), NAME_LENGTH);
}

// Adds up to two entries to a team's half; further players are ignored. The team's score is spread
// over them: the first entry shows the hands, the second the mindis, so neither figure belongs to
// the player it stands beside.
void GameSceneUIController::setPlayers(Node& container, const std::vector<Player*>& team, int mindis, int hands)
{
    for (std::size_t i = 0; i < team.size() && i < 2; ++i) {
        Player* player = team[i];
        Node& entry = entryTemplate ? entryTemplate(container) : buildResultEntry(container);
        entry.setName("Entry" + std::to_string(i + 1));
        entry.setPosition(i == 0 ? FIRST_ENTRY_POSITION : SECOND_ENTRY_POSITION);
        entry.setScale(ENTRY_SCALE);

        // Rivals of the local player get the red bar, whether they won or lost. With local team 1
        // a player of team 2 is a rival; with local team 0 nobody is.
        const bool rival = mLocalTeam != 0 && player->mTeamId != mLocalTeam;
        Node* nameBackground = entry.child(ResultEntryParts::NAME_BG);
        Node* redBackground = entry.child(ResultEntryParts::NAME_BG_RED);
        setActive(nameBackground, !rival);
        setActive(redBackground, rival);
        if (rival && redBackground)
            setResultEntryRedBar(entry, redBarSprite);
        // Only the bar that is visible receives the name; the hidden one keeps whatever text it
        // had.
        if (Node* chosen = rival ? redBackground : nameBackground)
            if (Label* name = labelAt(*chosen, ResultEntryParts::NAME))
                name->setText(entryName(player->mName));

        if (Label* score = labelAt(entry, ResultEntryParts::SCORE_PATH))
            score->setText(i == 0 ? Game::GetLocTxt(LKeys::RESULTHANDS) + " " + std::to_string(hands)
                                  : Game::GetLocTxt(LKeys::RESULTMINDIS) + " " + std::to_string(mindis));

        setResultEntryInitial(entry, player->mName);
        if (!player->mAvatarUrl.empty()) {
            // The reply may outlive this controller, so it holds the counter weakly and does not
            // capture this. If it was asked at generation 3 and the card was cleared since, the
            // counter reads 4 and the raw entry pointer is never touched.
            std::weak_ptr<int> generation = mEntryGeneration;
            const int asked = *mEntryGeneration;
            Node* entryNode = &entry;
            PlayerProfile::GetProfileImage("", player->mAvatarUrl,
                                           [generation, asked, entryNode](const std::string& image) {
                                               // The card may have been cleared, or the scene left, before the picture
                                               // came.
                                               auto current = generation.lock();
                                               if (!current || *current != asked || image.empty())
                                                   return;
                                               setResultEntryPicture(*entryNode, image);
                                           });
        }
        setActive(player->mProfile, true);
    }
}

void GameSceneUIController::placeMindiCards(const GameResult& result)
{
    // The position in this list is the index into mindiOwners, so the order has to agree with
    // suitIndex, which the older showResults uses to write the owners.
    static constexpr std::array<CardSymbols, 4> SUITS{CardSymbols::Club, CardSymbols::Diamond, CardSymbols::Spade,
                                                      CardSymbols::Heart};
    const int defeated = result.winningTeam == 1 ? 2 : 1;
    auto place = [&](Node* row, int team) {
        if (!row)
            return;
        std::vector<CardSymbols> tens;
        for (std::size_t s = 0; s < SUITS.size(); ++s)
            if (result.mindiOwners[s] == team)
                tens.push_back(SUITS[s]);
        // Centres the row on its parent. Three tens give middle 1 and x of -112, 0 and 112; two
        // give 0.5 and -56 and 56. With no tens the loop below does not run.
        const float middle = (static_cast<float>(tens.size()) - 1) / 2;
        for (std::size_t i = 0; i < tens.size(); ++i) {
            // The card's own node, destroyed with the card's row when the card is cleared.
            const CardValue ten = CardValue::of(tens[i], FaceCards::Ten);
            Node& n = mCardArt ? mCardArt->getEmptyCard(row) : buildCardObject(*row);
            // With the table's deck the card gets its art from there; without a deck, or if it
            // returns no card, a plain Card component is added and given its value by hand.
            Card* made = mCardArt ? mCardArt->setCardValues(n, cardCode(ten)) : nullptr;
            Card& card = made ? *made : n.add<Card>();
            if (!made)
                card.apply(ten);
            card.mPlayerId = team;
            n.setName(card.toString());
            n.setActive(true);
            n.setPosition({(static_cast<float>(i) - middle) * MINDI_CARD_SPACING, 0});
            n.setScale({MINDI_CARD_SCALE, MINDI_CARD_SCALE});
            card.setFaceVisible();
            card.forceSelect(false);
            // Counts the tens within the row from 1, so the third card of a team carries 3.
            card.setMindiCount(static_cast<int>(i) + 1);
        }
    };
    place(mDefeatedMindis, defeated);
    place(mWinningMindis, result.winningTeam);
}

// --- the next game ----------------------------------------------------------------------

void GameSceneUIController::prepareTableForNextMatch()
{
    const TableSettings& table = TableSettings::current();
    // A countdown from an earlier call is ended before the choice, as most branches do not start
    // one and it would otherwise begin a game that was not offered.
    stopCountdown();
    if (table.mBets >= PlayerProfile::totalCoins()) {
        // Every offer is withdrawn first, so neither a button nor beginNextGame can start a game
        // while the player is being sent to the menu.
        offerNextGame(false, false, false);
        leaveRelay();
        showNotEnoughCoins();
        return;
    }
    switch (table.mTableType) {
    case Constants::MULTIPLAYER:
    case Constants::FAKE_MULTIPLAYER:
        setActive(mResultHeader, false);
        offerNextGame(true, false, false);
        startCountdown();
        break;
    case Constants::PRIVATE_TABLE:
        setActive(mResultHeader, true);
        offerNextGame(false, true, false);
        break;
    default:
        // No routine runs in this case; the value is merely what resultCountdown() reports while
        // the button waits.
        mCountDown = COUNTDOWN_SECONDS;
        offerNextGame(false, false, true);
        break;
    }
}

// Shows exactly the controls asked for and hides the others. Any of them arms mNextGameOffered,
// which beginNextGame uses up.
void GameSceneUIController::offerNextGame(bool countdownLine, bool rematch, bool newGame)
{
    mNextGameOffered = countdownLine || rematch || newGame;
    setActive(mNewGameText ? &mNewGameText->node() : nullptr, countdownLine);
    setActive(mRematchBtn, rematch);
    setActive(mNewGameBtn, newGame);
}

// Does nothing without a relay service, and then leaves mQuitting unset as well. The flag is
// raised before leaving the room, so code reacting to the departure can already see that it is
// wanted.
void GameSceneUIController::leaveRelay()
{
    RelayService* relay = HudServices::current().relay;
    if (!relay)
        return;
    TableSettings::current().mQuitting = true;
    if (relay->InRoom())
        relay->LeaveRoom();
    relay->Disconnect();
}

void GameSceneUIController::showNotEnoughCoins()
{
    // The table is over for this player: whichever way the dialog closes leads to the menu.
    DialogBox::Show(Game::GetLocTxt(LKeys::NOTENOUGHCOINS), Game::GetLocTxt(LKeys::NOENOUGHCOINSMSG),
                    Game::GetLocTxt(LKeys::OK), [this](bool, bool) { ContinueToMenu(); });
}

std::string GameSceneUIController::countdownLine() const
{
    // The colour tags enclose the phrase alone, so the number after them takes the label's own
    // colour.
    return timerText + Game::GetLocTxt(LKeys::NEWGAMEBEGINSIN) + timerEndText + " " + std::to_string(mCountDown);
}

void GameSceneUIController::setResultCountdown(float seconds)
{
    // The fraction is cut off and negative values become 0: 3.7 shows 3, and -2 shows 0.
    mCountDown = std::max(0, static_cast<int>(seconds));
    writeCountdownLine();
}

void GameSceneUIController::writeCountdownLine()
{
    if (mNewGameText)
        mNewGameText->setText(countdownLine());
}

void GameSceneUIController::startCountdown()
{
    // Stopping the old routine keeps two of them from counting the same number down, which would
    // make it run at double speed.
    context().scheduler().stop(mCountdown);
    mStopCountdown = false;
    mCountDown = COUNTDOWN_SECONDS;
    writeCountdownLine();
    mCountdown = context().scheduler().start(owner(), countdownRoutine());
}

// The starting value is already on screen when this begins, so it waits a full second before the
// first decrement; 20 reaches 0 after twenty ticks. The count is read anew each tick, so a value
// given to setResultCountdown meanwhile is carried on from.
Routine GameSceneUIController::countdownRoutine()
{
    while (true) {
        co_await wait(1.0);
        if (mStopCountdown)
            co_return;
        --mCountDown;
        writeCountdownLine();
        if (mCountDown <= 0) {
            beginNextGame();
            co_return;
        }
    }
}

void GameSceneUIController::stopCountdown()
{
    // The flag ends the routine at its next wake-up and the scheduler call ends it at once.
    mStopCountdown = true;
    context().scheduler().stop(mCountdown);
}

void GameSceneUIController::beginNextGame()
{
    // The countdown and the button may both get here for one result; whichever comes second finds
    // the offer used up and leaves.
    if (!mNextGameOffered)
        return;
    mNextGameOffered = false;
    requestScreen(UIScreens::GameplayScreen);
    destroyAllUnwantedThings();
    // Raised last, when the offer is spent and the old card is cleared, so the table may begin
    // dealing straight from its handler.
    TableHudEvents::current().startNewGame.raise();
}

void GameSceneUIController::onNewGame()
{
    mStopCountdown = true;
    context().scheduler().stop(mCountdown);
    beginNextGame();
}

void GameSceneUIController::onRematch()
{
    if (TableSettings::current().mTableType != Constants::PRIVATE_TABLE)
        return;
    // The button goes away at the first press, so one offer sends one request. The card itself
    // stays up; this method does not start the game.
    setActive(mRematchBtn, false);
    TableHudEvents::current().onRematchRequest.raise();
}

// Lets the table put the result card away without starting a game from here: the offer is dropped
// and startNewGame is not raised. On any other screen the call has no effect.
void GameSceneUIController::hideCurrentScreen()
{
    if (Game::uiScreen() != UIScreens::GameOverScreen)
        return;
    stopCountdown();
    mNextGameOffered = false;
    requestScreen(UIScreens::GameplayScreen);
    destroyAllUnwantedThings();
}

void GameSceneUIController::destroyAllUnwantedThings()
{
    destroyChildren(mWinningMindis);
    destroyChildren(mDefeatedMindis);
    // The entries are made anew for every result as well.
    destroyChildren(mWinningTeam);
    destroyChildren(mDefeatedTeam);
    // Makes picture requests still under way stale, so their replies do not reach for the entries
    // just destroyed.
    ++*mEntryGeneration;
    stopAllAnimations();
}

void GameSceneUIController::stopAllAnimations()
{
    // The routine is stopped before the animations are set back; otherwise it could wake later and
    // play them on a cleared card.
    context().scheduler().stop(mCelebration);
    firstFrame(mWinningCrownAnimation1, CROWN_SEQUENCE);
    firstFrame(mWinningCrownAnimation2, CROWN_SEQUENCE);
    firstFrame(mWinningTrophy, TROPHY_SEQUENCE);
    firstFrame(mWinBlast, BLAST_SEQUENCE);
}

// --- screens ----------------------------------------------------------------------------

bool GameSceneUIController::screenTransitionRunning() const
{
    if (Game::state().tweeningUI)
        return true;
    // A slide is scheduled before it sets the flag; wait for it as well.
    for (UIScreen* s : screens)
        if (s && context().tweens().hasTweens(&s->node()))
            return true;
    return false;
}

// Keeps a single waiting routine and only overwrites the wanted screen. If the result card is
// requested during a slide and the table screen right after, just the table screen is shown.
void GameSceneUIController::requestScreen(UIScreens screen)
{
    mRequestedScreen = screen;
    if (!mScreenRequest.running())
        mScreenRequest = context().scheduler().start(owner(), showRequestedScreen());
}

Routine GameSceneUIController::showRequestedScreen()
{
    co_await waitUntil([this] { return !screenTransitionRunning(); });
    // The screen is read after the wait, which is what lets a later request win.
    ShowScreen(mRequestedScreen, {}, false);
}

// --- buttons ----------------------------------------------------------------------------

void GameSceneUIController::ToggleMusic()
{
    if (SoundManager* sound = SoundManager::instance())
        sound->ToggleMusic();
    refreshTickMarks();
}

void GameSceneUIController::ToggleSFX()
{
    if (SoundManager* sound = SoundManager::instance())
        sound->ToggleFX();
    refreshTickMarks();
}

void GameSceneUIController::ShowGameRulesWindow() { ShowWindow(UIWindows::GameRulesWindow); }
void GameSceneUIController::ShowHowToPlayWindow() { ShowWindow(UIWindows::HowToPlayWindow); }
void GameSceneUIController::ShowChatWindow()
{
    if (chatPopup && chatPopup->showingChatWindow())
        HideWindow(UIWindows::ChatWindow);
    else
        ShowWindow(UIWindows::ChatWindow);
}

void GameSceneUIController::HideChatWindow()
{
    // The result card is on its way in: the window goes at once, and a transition running
    // now cannot make it stay.
    if (chatPopup)
        chatPopup->hideNow();
}
void GameSceneUIController::setChatButtonVisible(bool visible)
{
    setActive(mChatButton, visible);
    // Where the table offers no chat, no chat window stays open either.
    if (!visible)
        HideChatWindow();
}

// --- event handlers ---------------------------------------------------------------------

void GameSceneUIController::OnCoinsUpdated(int previousCoins, int newCoins)
{
    Label* label = gamePlayScreenCoinsLabel;
    if (!label)
        return;
    auto& tweens = context().tweens();
    // Only one count may write to the label. If coins change again within the 1.1 seconds of delay
    // and animation, the older count is dropped and the new one starts from its own previous
    // value.
    tweens.cancelTarget(&mCoinTweenKey);
    auto show = [label](float value) { label->setText(std::to_string(static_cast<long long>(std::trunc(value)))); };
    tweens
        .value(&mCoinTweenKey, static_cast<float>(previousCoins), static_cast<float>(newCoins), COIN_ANIMATION_TIME,
               show)
        .ease(Ease::OutCubic)
        .delay(COIN_ANIMATION_DELAY)
        .onComplete([label, newCoins] { label->setText(std::to_string(newCoins)); });
}

// Shows the part of the room name after its first underscore, plus the number of players: a
// multiplayer room "ab_1234" with 3 players reads "MP:1234, 3". A name without an underscore
// appears whole, and outside a room only the prefix remains.
std::string GameSceneUIController::roomLabelText() const
{
    std::string text = TableSettings::current().mTableType == Constants::MULTIPLAYER ? "MP:" : "PVT:";
    RelayService* relay = HudServices::current().relay;
    if (relay && relay->InRoom()) {
        const std::string name = relay->CurrentRoomName();
        const auto cut = name.find('_');
        text += (cut == std::string::npos ? name : name.substr(cut + 1)) + ", " +
                std::to_string(relay->CurrentRoomPlayerCount());
    }
    return text;
}

// The ping's value is not displayed; its arrival is the cue to refresh the room name and player
// count.
void GameSceneUIController::OnPingUpdated(int)
{
    if (pingLabel)
        pingLabel->setText(roomLabelText());
}

void GameSceneUIController::OnExperienceChanged(int)
{
    // The level is worked out by the callback's caller; experience that does not lift the player
    // to a new level changes no achievement.
    Game::GetPlayerLevel([](int, float, bool didLevelup) {
        if (!didLevelup)
            return;
        if (AchievementTracker* tracker = PlayerProfile::achievements())
            for (const char* id : LEVEL_ACHIEVEMENTS)
                tracker->IncrementAchievement(id, 1);
    });
}

// --- life cycle -------------------------------------------------------------------------

void GameSceneUIController::onEnable()
{
    UIController::onEnable();
    // Keeps repeated enabling from adding the handlers twice, which would also lose the first
    // tokens and with them the means to unsubscribe.
    if (mSubscribed)
        return;
    mSubscribed = true;
    auto coins = [this](int previous, int now) { OnCoinsUpdated(previous, now); };
    // Online and offline coins come from separate events but share one handler, so either moves
    // the same label.
    mOnlineCoinsToken = Currency::OnPlayerCoinsUpdatedEvent().add(coins);
    mOfflineCoinsToken = PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent().add(coins);
    mExperienceToken = PlayerProfile::onPlayerXPModifiedEvent().add([this](int xp) { OnExperienceChanged(xp); });
    mPingToken = RelayEvents::current().onPhotonPingBroadcastEvent.add([this](int ping) { OnPingUpdated(ping); });
}

void GameSceneUIController::onDisable()
{
    if (mSubscribed) {
        // May run while the tree is torn down outside any frame.
        ContextScope scope(context());
        Currency::OnPlayerCoinsUpdatedEvent().remove(mOnlineCoinsToken);
        PlayerPreference::OnPlayerOfflineCoinsUpdatedEvent().remove(mOfflineCoinsToken);
        PlayerProfile::onPlayerXPModifiedEvent().remove(mExperienceToken);
        RelayEvents::current().onPhotonPingBroadcastEvent.remove(mPingToken);
        mSubscribed = false;
    }
    UIController::onDisable();
}

void GameSceneUIController::onDestroy()
{
    ContextScope scope(context());
    context().scheduler().stopAll(owner());
    context().tweens().cancelTarget(&mCoinTweenKey);
    // A controller of a newer scene may have registered itself already; only the own registration
    // is taken back.
    if (TableHud::current() == this)
        TableHud::setCurrent(nullptr);
}

} // namespace mindi
