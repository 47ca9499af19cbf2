// The game scene's controller: owns the three screens of the scene (the table's top bar, the
// pause screen and the result card) and its two windows, answers the back key, shows the
// result of each game as the table booked it (both teams with their own tens, and whether the
// player won and what it paid), offers the next game by table type (a countdown, a new-game
// button or a rematch), and runs the way back to the intro scene. The table below reaches it
// through TableHud and hears the player's choices through TableHudEvents.
#pragma once

#include "config/UIEnums.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Scheduler.h"
#include "framework/UIController.h"
#include "table/TableHud.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mindi {

class Deck;
class KeyframePlayer;
class Label;
class Node;
class Player;
class RichLabel;
class UIChatPopup;

class GameSceneUIController : public UIController, public TableHud {
public:
    static constexpr int COUNTDOWN_SECONDS = 20;
    static constexpr int NAME_LENGTH = 7;
    static constexpr int MINDIS_IN_GAME = 4;
    static constexpr double QUIT_DELAY = 0.8;
    static constexpr double CELEBRATION_STEP = 1.0;
    static constexpr double COIN_ANIMATION_TIME = 1.0;
    static constexpr double COIN_ANIMATION_DELAY = 0.1;
    static constexpr Vec2 FIRST_ENTRY_POSITION{-125, 0};
    static constexpr Vec2 SECOND_ENTRY_POSITION{125, 0};
    static constexpr Vec2 ENTRY_SCALE{1.5f, 1.5f};
    static constexpr float MINDI_CARD_SCALE = 0.9f;
    static constexpr float MINDI_CARD_SPACING = 112;
    static constexpr const char* CROWN_SEQUENCE = "Crown";
    static constexpr const char* TROPHY_SEQUENCE = "Trophy";
    static constexpr const char* BLAST_SEQUENCE = "Blast";

    // Scene references, set by the scene builder.
    Label* gamePlayScreenCoinsLabel = nullptr;
    Node* mChatButton = nullptr;
    Node* mChatSign = nullptr;          // the new-message sign on the chat button
    UIChatPopup* chatPopup = nullptr;   // the room chat window
    Label* pingLabel = nullptr;
    Node* toggleMusicTickMark = nullptr;
    Node* toggleSFXTickMark = nullptr;
    Node* mWinningTeam = nullptr;
    Node* mDefeatedTeam = nullptr;
    Node* mWinningMindis = nullptr;
    Node* mDefeatedMindis = nullptr;
    Node* mWinningMindiPanel = nullptr;
    Node* mDefeatedMindiPanel = nullptr;
    RichLabel* mNewGameText = nullptr;
    Node* mRematchBtn = nullptr;
    Node* mNewGameBtn = nullptr;
    KeyframePlayer* mWinningCrownAnimation1 = nullptr;
    KeyframePlayer* mWinningCrownAnimation2 = nullptr;
    KeyframePlayer* mWinningTrophy = nullptr;
    KeyframePlayer* mWinBlast = nullptr;
    Node* mResultHeader = nullptr;
    Label* mOutcomeText = nullptr;    // the win/loss line with the coins
    Deck* mCardArt = nullptr;         // draws the result card's tens with the table's card art
    Node* mPauseOnlineNote = nullptr; // the pause screen's note that an online game goes on
    // Builds one player's entry of the result card under the team's container.
    std::function<Node&(Node& container)> entryTemplate;

    bool mStopCountdown = false;
    int mCountDown = 0;
    std::string timerText = "<color=\"white\">";
    std::string timerEndText = "</color>";
    bool mResultShown = false;
    std::string redBarSprite;
    Player* mLocalPlayer = nullptr;

    bool gamePaused() const override { return mGamePaused; }
    void setGamePaused(bool paused) { mGamePaused = paused; }

    void InitApp() override;
    void HandleBack() override;
    void TogglePauseScreen() override;
    void QuitGame();
    void quitForGood();
    void ContinueToMenu();

    void showResults(const GameResult& result, const std::vector<Player*>& players) override;
    // The result as the older call gives it: the local player is the first of the list, at
    // online tables the one the relay marks as this device's; the cards' team marks say who
    // took each ten. The cards stay their caller's. Shows only; books nothing.
    void showResults(const std::vector<Player*>& players, int winningTeam, const std::vector<Node*>& mindiCardObjects,
                     int winningHands, int losingHands, Node* playerTemplate);
    void showScoreCard(const GameResult& result, const std::vector<Player*>& players);
    void setRedBarSprite(const std::string& picture) override { redBarSprite = picture; }
    // The result card's win/loss line for a result; empty when no seat is the device's.
    static std::string outcomeLine(const GameResult& result);
    void setPlayers(Node& container, const std::vector<Player*>& team, int mindis, int hands);
    bool resultShown() const override { return mResultShown; }
    void setResultShown(bool shown) override { mResultShown = shown; }
    void prepareTableForNextMatch() override;
    void hideCurrentScreen() override;
    void startCountdown();
    void stopCountdown();
    void destroyAllUnwantedThings();
    void stopAllAnimations();

    // Button handlers.
    void ToggleMusic();
    void ToggleSFX();
    void ShowGameRulesWindow();
    void ShowHowToPlayWindow();
    // Opens the room chat window, or closes it when it is open.
    void ShowChatWindow();
    void HideChatWindow() override;
    void setChatButtonVisible(bool visible) override;
    float resultCountdown() const override { return static_cast<float>(mCountDown); }
    void setResultCountdown(float seconds) override;
    // The table is quitting: every screen of the interface goes (forced, no callbacks).
    void hideAllScreens() override { HideAllScreens(); }
    void onNewGame();
    void onRematch();

    // Event handlers.
    void OnCoinsUpdated(int previousCoins, int newCoins);
    void OnPingUpdated(int ping);
    void OnExperienceChanged(int experience);

    // The name as an entry shows it: upper case, at most NAME_LENGTH characters.
    static std::string entryName(const std::string& name);
    // Mindis of the winners: the cards marked with the winning team, halved (the list holds
    // every mindi twice).
    static int countWinningMindis(const std::vector<Node*>& mindiCardObjects, int winningTeam);
    // What the room label reads now.
    std::string roomLabelText() const;
    // The countdown line as written, tags included.
    std::string countdownLine() const;

protected:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    OwnerKey owner() const { return static_cast<const Component*>(this); }
    Player* findLocalPlayer(const std::vector<Player*>& players) const;
    // Each team's row shows the tens that team took, as cards of this scene.
    void placeMindiCards(const GameResult& result);
    void showNotEnoughCoins();
    void leaveRelay();
    void offerNextGame(bool countdownLine, bool rematch, bool newGame);
    void refreshTickMarks();
    void writeCountdownLine();
    // Back to the table for the next game: the card closes, the table screen opens, the card
    // is cleared and the table hears startNewGame, once per result.
    void beginNextGame();
    void onQuitConfirmed();
    void loadIntroScene();
    // Shows a screen as soon as no transition runs; a later request replaces a waiting one.
    void requestScreen(UIScreens screen);
    bool screenTransitionRunning() const;
    Routine showRequestedScreen();
    Routine countdownRoutine();
    Routine celebrationRoutine();
    Routine quitRoutine();

    bool mGamePaused = false;
    int mLocalTeam = 0; // of the result on the card
    bool mNextGameOffered = false;
    bool mLeaving = false;
    UIScreens mRequestedScreen = UIScreens::GameplayScreen;
    RoutineHandle mScreenRequest;
    RoutineHandle mCountdown;
    RoutineHandle mCelebration;
    RoutineHandle mQuit;
    // Tells late replies (pictures) whether the entries they were asked for still exist.
    std::shared_ptr<int> mEntryGeneration = std::make_shared<int>(0);
    int mCoinTweenKey = 0;
    EventToken mOnlineCoinsToken = 0;
    EventToken mOfflineCoinsToken = 0;
    EventToken mExperienceToken = 0;
    EventToken mPingToken = 0;
    bool mSubscribed = false;
};

} // namespace mindi
