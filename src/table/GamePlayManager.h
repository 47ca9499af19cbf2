// The controller of the card table: one instance on the root of the table scene runs a series
// of Mindi games there, from the first deal to the return to the menu. It is the coordinator
// over four parts: the rules core (rules::Table, the game as a value, which every hide,
// reveal, play and collection goes through and whose answers decide taps, trick winners,
// scores and the computer players' cards), the director (TableDirector: every wait, think
// delay and turn timer, on a clock the pause screen can hold), the view (TableView: card
// flights, the hand layout, spins, sounds, the pool of card nodes) and the input (cardTap: a
// tap becomes the action the core would accept). The operations and fields below keep the
// names the game has always used; each is a step of that coordination.
//
// Every wait is a scheduler entry or a routine owned by the table, so a game runs the same
// at any frame rate and replays exactly from one seed. Where a step belongs to the room's
// master at an online table, the table sends its table message through the TableTransport
// and stops; with none the offline path runs. A game's end is one GameResult, booked by the
// GameBook and shown by the HUD. Nothing here reads a clock for timing, draws, or touches a
// file.
//
// Operations named as timed routines start at once (their first step runs inside the call)
// and answer the started routine.
#pragma once

#include "cards/Card.h"
#include "cards/Deck.h"
#include "cards/Mindi.h"
#include "cards/Player.h"
#include "cards/Sorters.h"
#include "config/TableSettings.h"
#include "engine/Event.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "protocol/TableEvents.h"
#include "protocol/TableMessages.h"
#include "rules/Table.h"
#include "services/AudioClips.h"
#include "table/GameRecord.h"
#include "table/GameResult.h"
#include "table/GameScene4P.h"
#include "table/GameStates.h"
#include "table/Scoring.h"
#include "table/TableDirector.h"
#include "table/TableKind.h"
#include "table/TableView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace mindi {

class TableHud;
class TableTransport;
class Timer;

// Makes a card node tappable: a tap on it goes to the table's onCardClicked.
class CardTapTarget : public PointerTarget {
public:
    void onPointerUp() override;
};

class GamePlayManager : public Component {
public:
    using GameState = table::GameState;
    using PlayerPtr = std::shared_ptr<Player>;

    static constexpr int NUM_OF_CARDS = 13;
    static constexpr int NUM_OF_PLAYERS = 4;
    static constexpr int THRESHOLD = TRICKS_THRESHOLD;
    static constexpr int CUT_MODE = 101;
    static constexpr int HIDE_MODE = 201;
    static constexpr int CHOOSE_MODE = 1001;
    static constexpr int PLAY_MODE = 1002;
    static constexpr int CARD_DISTANCE = mindi::CARD_DISTANCE;
    static constexpr int YOU = 0, LEFT = 1, TOP = 2, RIGHT = 3;
    // Sound numbers: indices into mSoundClips.
    static constexpr int CARD_DEAL = 0, CARD_DRAW_SOUND = 1, CARD_DROP_SOUND = 2, TRUMP_SET_SOUND = 3, MINDI_SOUND = 4,
                         WIN_SOUND = 5, LOSS_SOUND = 6, COIN_JIGGLE = 7;

    static constexpr std::array<const char*, 4> playerNames{"You", "Lily", "Thomas", "Robert"};
    static constexpr std::array<int, 4> playerAvatars{0, 1, 12, 15};

    GamePlayManager();
    ~GamePlayManager() override;

    // The live table of the current device, or null.
    static GamePlayManager* instance();
    // The settings shared with the menu and the network client (mTableType, mGameMode, mBets,
    // mDealing, mQuitting ...), one record per device.
    static TableSettings& settings();

    // The table's random source. Seeded from the clock unless a seed is set; a set seed replays
    // the shuffle, every computer draw and the hidden card exactly.
    void setSeed(std::uint32_t seed);
    bool hasFixedSeed() const { return mFixedSeed; }

    // --- Table setup and game state ---------------------------------------------------------
    void initApp();
    RoutineHandle startOfflineGame(bool delay);
    // The HUD's chat button: hidden as every table starts; an online table offers the room
    // chat once the room's people are seated.
    void hideChat();
    void showChat();
    void createNewGame();
    void createOfflineGame();
    void startNextGame();
    void onInterstitalAdClosed();
    void resetTable();
    void clearPlayers();
    void resetTableParams();
    void resetPlayers();
    void quitGame();
    void quitApp();
    void onContinueToMainMenu();
    void sendRematchRequest();
    void showQuitDialog(const std::string& title, const std::string& message);
    RoutineHandle showProgress(const std::string& msg, double delay);
    void hideProgress();
    void showAllPlayers(bool show);
    void playSound(int whichSound);
    void onSoundSettingChanged() { mIsSoundEnabled = !mIsSoundEnabled; }
    void setGameMode(int gameMode);
    GameState gameState() const;
    void setGameState(GameState state);

    // --- Players, seats and hands ------------------------------------------------------------
    void createPlayers(int playerCount);
    std::vector<PlayerPtr> getOfflinePlayers(int reqCount);
    // Computer players posing as people: distinct profile numbers at one table; once all 21
    // have been drawn the record starts afresh.
    std::vector<PlayerPtr> getRandomPlayers(int reqCount);
    void allotSeats();
    // Suits in enumeration order, each from the lowest rank.
    void sort(Player& player);
    // The local hand: suits in the order they first occur, each from the lowest rank.
    void sort();
    // Lays out the local hand (cards move in 0.55 s to their slots).
    void sortAndSwapCardPositions();
    // Stacks another player's hand, hidden, at its seat.
    void sortAndSwapCardPositions(Player* player);
    // After 0.1 s one or the other; the local hand only when it is not empty.
    void sortCardPositions(Player* player);
    // Offline the first player of the list that is not a computer player; online the one
    // whose network identity is this device's.
    Player* localPlayer() const;
    Player* playerById(int id) const;
    Player* partnerOf(const Player* player) const;

    // --- Dealing and trump -------------------------------------------------------------------
    void makeTeams();
    void dealCards();
    RoutineHandle dealACardToAllPlayers();
    Node* getUniqueCard(std::vector<Card*>& pickedCards);
    void decideWhoGetsTheFirstTurn(const std::vector<Card*>& pickedCards);
    RoutineHandle dealPlayerCards();
    Node* createCard();
    // Deals one card (a new one when cardGo is null); its flight ends after delay + 0.1 s.
    void dealCard(Player* player, Node* cardGo, double delay);
    void dealToLocalPlayer(Player* player, Node* cardObj, double delay);
    void dealToPlayer(Player* player, Node* cardObj, double duration);
    void dealToPlayer(Player* player, Node* cardObj, double duration, bool showCard);
    void onCardDealComplete(Node* go);
    void rotateCard(Node* go);
    void onRotationComplete(Node* go);
    void onOpponentCardDealComplete(Node* go, Node* parent);
    void onOpponentCardThrow(Node* go, Node* parent);
    void hideallPickCards();
    RoutineHandle hideCard(Player* player, Node* cardObj);
    RoutineHandle hideTrumpCard();
    RoutineHandle requestForHiddenCard();
    void setTrumpSuite(const Card& chosenCard);
    Node* pickTrumpCard();
    RoutineHandle showTrumpSetAnimation(double delay, bool decideWinner);
    // The next game's dealing order: drawn and applied 0.1 s later offline, sent online.
    void onTimeToShuffle();

    // --- Turns and tricks --------------------------------------------------------------------
    void setPlayerTurn(Player* player);
    void setTurn(Player* player, bool delay);
    void setPlayerTurn(Player* player, bool delay);
    void continueGame(Player* player, bool delay);
    void selectEligibleCards(Player* player);
    void onCardClicked(Node* cardObject);
    void discardCard(Node* cardObj);
    void throwAICard(Node* cardObj);
    void addToDiscardPile(Node* cardObj);
    void deselectAllCards();
    void onChangeTurn();
    void changePlayerTurn();
    RoutineHandle decideTheWinner();
    void decideWinner();
    void setTrickWinner(int winnerID, int mindiCount);
    // Sends the trick's cards to the winner's team spot and empties the trick.
    void clearDiscardPile(Player* player, int mindiCount);

    // --- Scoring and results -----------------------------------------------------------------
    void setScore(Player* winner, int mindiCount);
    void updateScores();
    int getMindiCot() const { return mindi::getMindiCot(scores()); }
    bool isMindiCot() const { return mindi::isMindiCot(scores()); }
    int isGameFinishedByMindis() const { return mindi::isGameFinishedByMindis(scores()); }
    int isGameFinishedByHands() const { return mindi::isGameFinishedByHands(scores()); }
    TeamScores scores() const;
    void verifyGameFinished();
    void showResults();
    void onGameOver();
    void showScoreCard();
    void gameOver();
    void createMindiCards();
    void hideAllCards();
    RoutineHandle showMindiAnimation(Player* player, int mindiCount);
    RoutineHandle showMindiCotAnimation(Player* player);
    // Counts the game and takes its stake, both through the device's GameBook; false (nothing
    // booked) when the coins cannot pay the stake.
    bool TriggerPlayGameAchievements();
    // The last game's result as it was booked and shown.
    const GameResult& lastResult() const { return mResult; }

    // --- Computer player ---------------------------------------------------------------------
    // The lead-in of a computer turn: playAITurn starts after it.
    void playTurn(int mID, double interval);
    RoutineHandle playAITurn(double delay);
    Node* pickBestProbableCard();
    Node* pickLeadingCard();
    Node* pickFollowingCard();
    Node* getHighestCard(Player* player);
    Node* getLowestCard(Player* player);
    Node* pickHukumCard();

    // --- Turn timer ---------------------------------------------------------------------------
    void startTimer(int playerID, float time);
    void stopTimer(int playerID);
    void stopAllTimers();
    void showPlayerTurnIndicator(Player* player, bool state);
    void onPlayerTimedOut(int playerId);
    RoutineHandle playYourTurnonTimeOut(Player* localPlayer);
    Timer* timerOf(const Player* player) const;

    // --- Bets and chips -----------------------------------------------------------------------
    RoutineHandle placeYourChips();
    void showBetPool();

    // --- The rules core ---------------------------------------------------------------------
    // The game in play as the rules see it, from the end of the deal to the next reset: every
    // hide, reveal, play and collection the table makes is applied to it, and its answers decide
    // which taps are taken, who wins a trick with how many mindis, and the scores.
    const rules::Table& core() const { return mCore; }
    bool coreLive() const { return mCoreLive; }
    // Steps the table took that the core refused (none in a sound game; each is logged).
    int coreRefusals() const { return mCoreRefusals; }
    // The player list index of a player (its seat in the core), -1 for none.
    int seatOf(const Player* player) const;

    // --- The table's clock -----------------------------------------------------------------
    // The pause screen opened (true) or closed. Offline and at a fake-multiplayer table the
    // table's clock stops while it is open; at an online table the game goes on.
    void onPauseChanged(bool paused);
    bool clockHeld() const { return mDirector.held(); }

    // --- The online table: what arrives from the room ---------------------------------------
    void onPlayersJoined(const std::vector<RoomPerson>& players);
    void allotPlayerSeats(const std::vector<RoomPerson>& players);
    void sendAiPlayersInfo(const std::vector<std::string>& names, const std::vector<std::string>& urls);
    void onPlayersInfoReceived(const std::vector<std::string>& names, const std::vector<std::string>& avatarUrls);
    void onTeamInfoReceived(int teamID, const std::vector<int>& playerIds, int gameMode, bool rematch);
    void updateCardIndices(const std::vector<int>& cards);
    void onSetFirstTurn();
    void onSetPlayerTurn(int playerId);
    void onPlayerDropCard(int playerID, const std::string& card);
    // A play another client reports, applied only when the rules core takes it (false: dropped).
    bool discardCard(Player* player, const std::string& cardString, double delay);
    void onAllPlayersSetTurn();
    void handleSetTurninMultiplayerMode();
    void onPlayerHideCard(int playerID, const std::string& cardName);
    // Hides the named card of the seat's hand, when the rules core allows it.
    void hideCard(Player* player, const std::string& card);
    void onRequestForHiddenCard();
    void cannotStartGame();
    void onDisconnectedFromPhoton(int cause);
    // The next game of a random table, set up on every client when the result has been shown.
    void createMultiplayerGame();
    void createPrivateGame();
    // Private tables and the rematch.
    void onPrivateRoomCreated(int roomCode);
    // The room-code dialog's buttons: share the code, or join and wait.
    void answerRoomCodeDialog(bool share);
    static std::string shareText(const std::string& code);
    void shareRoomCode();
    void onPrivateJoinRoomFailed(const std::string& error);
    void showRematchRequest(int playerID);
    void showRematchDialog(int playerID);
    void showWaitingProgress();
    // The rematch dialog's buttons.
    void answerRematch(bool yes);
    void startRematch(int players);
    // Departures and the master changing.
    void onOtherPlayerLeftRoom(const RoomPerson& person);
    void handlePlayerLeftInMultiplayer(Player* player);
    void handlePlayerLeftInPrivateTable(Player* player, const RoomPerson& person);
    void masterTakesoverPlayer();
    void handleOtherPlayerLeavingTable(Player* turn);
    void onMasterClientSwitched(int actor);
    // A new master in the middle of a trick: decides a complete trick, gives a turn the rules
    // have moved to, or plays a computer seat on turn.
    void resumeTrickAsMaster();
    // Absences: the app going to the background (true) and coming back.
    void handlePause(bool pause);
    void handlePauseOfPlayer(bool pause);
    void handleUnpause(bool pause);
    void setPlayerState(bool isPaused);
    void onSetPlayerState(int playerId, bool state);
    void requestCurrentGameState();
    void requestCurrentState();
    void onRequestCurrentState(int playerID);
    rules::GamePlayState getAllPlayerCards();
    void onCurrentStateReceived(int playerID, int currentTurn, float turnTime, const rules::GamePlayState& state);
    float mBgTimeOut = 20;
    double mPauseTime = 0;
    // The title and text of the last dialog the online table showed (or would have, with no
    // dialog box on the device).
    const std::string& lastDialog() const { return mLastDialog; }
    const std::string& lastDialogTitle() const { return mLastDialogTitle; }
    // Snapshots this client applied.
    int snapshotsApplied() const { return mSnapshotsApplied; }

    // Remote plays the rules refused (a modified or confused peer).
    int droppedPlays() const { return mDroppedPlays; }
    // The message of the last disconnection dialog, empty when none was shown.
    const std::string& disconnectMessage() const { return mDisconnectMessage; }

    // --- What the game did --------------------------------------------------------------------
    const GameRecord& currentRecord() const { return mRecord; }
    // Raised when a game's result is shown, with its record.
    Event<const GameRecord&> onGameFinished;
    // Games whose result was shown at this table.
    int gamesFinished() const { return mGamesFinished; }

    // --- Table state ---------------------------------------------------------------------------
    Deck* mCardsDeck = nullptr;
    Mindi mindi;
    RankSorter mRankSorter;
    std::vector<PlayerPtr> mPlayers;
    Player* mTurn = nullptr;
    Player* mFirstTurn = nullptr;
    std::vector<Card*> mThrownCards;
    std::vector<Node*> mDiscardPile;
    CardSymbols mHukumSuite = CardSymbols::None;
    bool mTrumpSet = false;
    int mTeam1Score = 0, mTeam2Score = 0;
    int mTeam1MindiScore = 0, mTeam2MindiScore = 0;
    int mNumOfHands = 0;
    int mCurrentMode = PLAY_MODE;
    std::vector<Node*> mMindiCards;
    std::vector<Node*> mPickCards;
    bool mTimedOut = false;
    bool mCardClicked = false;
    bool mCreatingNewGame = false;
    bool mOfflineRematch = false;
    bool mPlacedAlready = false;
    float mDistributionDelay = 0.1f;
    bool mRequesting = false;
    std::mt19937 mRandomGen;
    std::vector<PlayerPtr> mFakePlayers;
    std::vector<int> mRandomIds;
    bool mMultiPlayerRematch = false;
    bool mRematch = false;
    bool mRematchRejectedShown = false;
    bool mSharing = false;
    bool mShowingProgress = false;
    // The progress text still waiting for its delay: hiding the panel cancels it, so a step that
    // finished quickly is not followed by its own stale text.
    RoutineHandle mPendingProgress;
    bool mIsSoundEnabled = true;
    // The table's clip list, by sound number.
    std::array<AudioClips, 8> mSoundClips{AudioClips::Slide,       AudioClips::Slide,      AudioClips::ButtonTap,
                                          AudioClips::MessagePing, AudioClips::CoinJingle, AudioClips::LevelWin,
                                          AudioClips::LevelLose,   AudioClips::CoinTick};
    TableSceneRefs mScene;

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    // Resets the table and deals the next game (the shared tail of the next-game paths).
    void setUpNextGame();
    Scheduler& sched() const;
    TweenManager& tweens() const;
    RoutineHandle run(Routine r);
    TableTransport* network() const;
    TableHud* hud() const;
    // What this kind of table does differently, read from the table type.
    TableKindRules kind() const;
    // The device's settings record, found once.
    TableSettings& cfg() const { return *mSettings; }
    bool isHideMode() const { return mSettings->mGameMode == HIDE_MODE; }
    int modeFor(int gameMode) const { return gameMode == HIDE_MODE ? CHOOSE_MODE : PLAY_MODE; }

    Routine startOfflineGameRoutine(bool delay);
    Routine showProgressRoutine(std::string msg, double delay);
    Routine showQuitDialogRoutine(std::string title, std::string message);
    Routine dealACardToAllPlayersRoutine();
    Routine dealPlayerCardsRoutine();
    Routine hideCardRoutine(Player* player, Node* cardObj);
    Routine hideTrumpCardRoutine();
    Routine requestForHiddenCardRoutine();
    Routine decideTheWinnerRoutine();
    Routine playAITurnRoutine(double delay);
    Routine playYourTurnonTimeOutRoutine(Player* localPlayer);
    Routine placeYourChipsRoutine();

    void applyShuffle();
    void seatPlayer(Player& player, int seat);
    void requestPicture(Player& player);
    bool handContains(const Player& player, const Node* card) const;
    void removeFromHand(Player& player, const Node* card);
    Player* playerOfCard(const Node* card) const;
    void recordPlay(const Card& card);
    void finishGameEnd(GameEnd end);
    // The hint that the local first player of hide mode must choose the card to hide.
    void showHideHint(bool on);
    GameResult makeResult() const;
    // The table is left: the stake of a game still being set up (dealt, never played) goes back.
    void refundGameNeverPlayed();
    // The trick's and a hand's cards as the core names them, in reused buffers; handCardAt
    // answers the node of an index into the last hand read (null for the rules' NONE).
    std::span<const rules::CardId> trickIds();
    std::span<const rules::CardId> handOf(const Player& player);
    Node* handCardAt(int index) const;
    // The value of a deck code, parsed once per code.
    std::optional<CardValue> cachedCardValue(const std::string& code);
    // The node in the player's hand that shows the core's card, or null.
    Node* cardWithId(Player& player, rules::CardId id) const;
    Node* takeCardFor(Player& player, rules::CardId id);
    std::mt19937 freshGenerator();

    void listenToRoom();
    void noteDialog(const std::string& title, const std::string& message);
    Routine showRematchRequestDialog(std::string msg, Player* localPlayer, double delay);
    Routine getPlayerCards(int playerID, int currentTurn, float turnTime, bool resultShown, double delay);
    void recreateAllCards(const rules::GamePlayState& state, float turnTime, int playerID);
    void setPlayerCards(int playerId, const std::vector<std::string>& cardStrings);
    void advanceTurnTimer(double away);
    std::string mLastDialog, mLastDialogTitle;
    bool mRematchStarting = false;
    int mPendingDeparture = 0;
    // The seat whose computer card this master is about to play (one play per turn).
    int mAiTurnPending = 0;
    int mSnapshotsApplied = 0;
    RoutineHandle mDealRoutine;
    // Online: this game's pick began here (its stake is taken), the pick routine is running,
    // and the room's deal arrived before the pick here had named the first player.
    bool mPickStarted = false;
    bool mPicking = false;
    bool mDealAfterPick = false;
    bool mDealSkipped = false;
    // The revealed hidden card on its way back into its hand (not in any hand meanwhile).
    Node* mRevealing = nullptr;
    // The first player as the shared deck order names it (the pick's rule), or null.
    Player* firstPlayerFromDeck();
    void listenToRoomRest();
    void stopListeningToRoom();
    std::vector<std::function<void()>> mNetHandlers;
    int mDroppedPlays = 0;
    std::string mDisconnectMessage;

    TableDirector mDirector;
    TableView mView;
    rules::Table mCore;
    bool mCoreLive = false;
    int mCoreRefusals = 0;
    // The core's game from the dealt hands, at the end of the deal.
    void buildCore();
    // Applies a step to the core; a refusal is logged and counted, and changes nothing.
    rules::ApplyResult applyToCore(const rules::Action& action);
    // One step of the turn cycle as its table message: online to the room; offline the device,
    // its only authority, runs the step at once. One path for both.
    void sendTableMessage(const TableMessage& message);
    // The same, where only a refusal (logged and counted) would matter.
    void stepCore(const rules::Action& action) { (void)applyToCore(action); }
    std::vector<ScopedHandler<>> mHudHandlers;
    ScopedHandler<bool> mPauseHandler;
    ScopedHandler<bool> mAppPauseHandler;
    ScopedHandler<int> mTimeOutHandler;
    ScopedHandler<Node*> mDealHandler;
    ScopedHandler<Node*> mRotationHandler;
    TableSettings* mSettings = nullptr;
    std::array<std::pair<const Node*, Timer*>, 4> mTimers{};
    bool mFixedSeed = false;
    bool mResultShownHere = false; // when no interface is registered
    GameRecord mRecord;
    GameResult mResult;
    bool mGameUnderWay = false; // the deal is over and the first turn given
    // The team (1 or 2) that took each ten, clubs, diamonds, spades, hearts; 0 for none.
    std::array<int, 4> mMindiOwners{0, 0, 0, 0};
    TrickRecord mOpenTrick;
    GameEnd mPendingEnd = GameEnd::None;
    int mGamesFinished = 0;
    Vec2 mTrumpStart;
    std::vector<Node*> mCollected; // cleared trick cards still shrinking
    std::vector<rules::CardId> mHandBuffer, mTrickBuffer;
    std::vector<Node*> mHandNodes;
    bool mLocalDimmed = false; // a card of the local hand may be dimmed
    std::unordered_map<std::string, CardValue> mCodeValues;
};

} // namespace mindi
