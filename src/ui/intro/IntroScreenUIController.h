// The intro scene's controller: the splash and the decision it leads to, the first-run
// language choice, the guest login window (name and avatar), the main menu with its live
// name, coin and level displays, the rate request, settings, the information windows, the
// table-type screen's way to a table, and the back key with the exit question.
//
// The offline title takes every step on the device. The online title's steps that need the
// backend (logging in, the set-up event, the profile, achievements and leaderboard windows)
// go through the seams of IntroServices and do nothing while no backend is installed.
#pragma once

#include "config/LKeys.h"
#include "engine/Drawables.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "framework/UIController.h"
#include "protocol/Advertising.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mindi {

class FortuneWheelManager;
class KeyframePlayer;
class LevelSlider;
class LocalNotificationHandler;
class ScrollRow;
class UIButton;
class UIGuestAvatar;
class UIInputField;
class UIUpdateProfilePanel;

class IntroScreenUIController : public UIController {
public:
    static constexpr int MENU_NAME_LENGTH = 8;
    static constexpr double RATE_REQUEST_DELAY = 3.0;
    static constexpr int RATE_LAUNCH_EVERY = 5;
    static constexpr double COIN_ANIMATION_TIME = 1.0;
    static constexpr double COIN_ANIMATION_DELAY = 0.1;
    static constexpr double SLIDER_TIME = 1.0;
    static constexpr double SLIDER_DROP_TIME = 0.1;
    static constexpr double SLIDER_DELAY = 0.5;
    static constexpr double EXIT_DIALOG_DELAY = 0.2;
    static constexpr double INTERSTITIAL_DELAY = 0.8;
    static constexpr double AVATAR_SLIDE_TIME = 1.0;
    static constexpr double LAUNCH_AD_DELAY = 1.5;
    static constexpr const char* LAUNCH_AD_TEXT = "Loading Ad...";
    static constexpr const char* FREE_CHIPS_SEQUENCE = "FreeChips";
    static constexpr const char* DISABLE_FREE_CHIPS_SEQUENCE = "DisableFreeChips";
    static constexpr float AVATAR_ROW_START = 0.3f;
    // The Android store's web host and the path of an application's page on it.
    static constexpr const char* STORE_HOST = "https://play.google.com/";
    static constexpr const char* STORE_DETAILS_PATH = "store/apps/details?id=";
    // The house advertisement: shown 1 s after the backend's set-up, on every sixth launch.
    static constexpr double KITE_ADS_DELAY = 1.0;
    static constexpr int KITE_ADS_LAUNCH_EVERY = 6;
    static constexpr const char* COIN_ADD_SEQUENCE = "com_coin_add";
    static constexpr const char* COIN_DEDUCT_SEQUENCE = "com_coin_deduct";
    // Seconds between looks at a dialog that keeps the splash's own dialog waiting.
    static constexpr double SPLASH_DIALOG_RETRY = 0.5;
    static constexpr std::array<const char*, 3> LEVEL_ACHIEVEMENTS = {"completelevel2", "completelevel5",
                                                                      "completelevel10"};

    // Scene references, set by the scene builder.
    float splashScreenDisplayDuration = 2.0f;
    Label* splashScreenStatusLabel = nullptr;
    // The status line with its wheel; it makes way for the language choice.
    Node* splashStatus = nullptr;
    UIButton* splashscreenLangButtonEnglish = nullptr;
    UIButton* splashscreenLangButtonFrench = nullptr;
    UIButton* splashscreenLangButtonItalian = nullptr;
    UIButton* splashscreenLangButtondeutsch = nullptr;
    UIButton* splashscreenLangButtonPortugues = nullptr;
    UIButton* splashscreenLangButtonSpanish = nullptr;
    Node* loginButtons = nullptr;
    Node* selectLangButtons = nullptr;
    Label* mainMenuProfileNameLabel = nullptr;
    Label* mainMenuCoinsLabel = nullptr;
    Label* mainMenuLevelLabel = nullptr;
    Sprite* mainMenuProfileImage = nullptr;
    LevelSlider* mainMenuProfileLevelSlider = nullptr;
    Node* inviteFriendsButton = nullptr;
    Node* shareOnFacebookButton = nullptr;
    Node* achievementsButton = nullptr;
    Node* storeButton = nullptr;
    Node* friendsButton = nullptr;
    Node* playerProfileButton = nullptr;
    Node* leaderboardButton = nullptr;
    Node* multiplayerButton = nullptr;
    Node* privateTableButton = nullptr;
    KeyframePlayer* chipsAnimation = nullptr;
    // The free-coins button's animation: "FreeChips" while a rewarded advertisement is ready.
    KeyframePlayer* freeChipsAnimation = nullptr;
    Node* guestAvatarParent = nullptr;
    std::vector<UIGuestAvatar*> guestAvatars;
    Color guestAvatarSelectedColor = Color::rgb(0xf2, 0xc1, 0x4e);
    Color guestAvatarDeselectedColor = Color::rgb(0x1c, 0x7a, 0x50);
    UIInputField* guestNameInputField = nullptr;
    // Under the name field: which letters a name can use, while the typed name has others.
    Label* guestNameHint = nullptr;
    ScrollRow* avatarScrollView = nullptr;
    Sprite* guestAvatarPreview = nullptr;
    UIButton* langButtonEnglish = nullptr;
    UIButton* langButtonFrench = nullptr;
    UIButton* langButtonItalian = nullptr;
    UIButton* langButtondeutsch = nullptr;
    UIButton* langButtonPortugues = nullptr;
    UIButton* langButtonSpanish = nullptr;
    Color langSelectedColor = Color::rgb(0xc9, 0x00, 0x0f);
    Color langDeselectedColor = Color::rgb(0x1a, 0x1a, 0x1a);
    LocalNotificationHandler* localNotificationHandler = nullptr;
    Label* versionLabel = nullptr;
    Node* toggleMusicTickMark = nullptr;
    Node* toggleSFXTickMark = nullptr;
    FortuneWheelManager* freeRewardManager = nullptr;
    Label* titleNewsTitleText = nullptr;
    Label* titleNewsBodyText = nullptr;
    // The daily-reward button's mark that a free spin is waiting.
    Node* freeRewardBadge = nullptr;
    // The house advertisement's picture, its visit button and (run time) its link.
    Sprite* adBannerImage = nullptr;
    UIButton* checkOutButton = nullptr;
    std::string downloadURL;
    UIUpdateProfilePanel* updateProfilePanel = nullptr;

    void InitApp() override;
    void HandleBack() override;

    // Splash, language and login.
    void CloseSplashScreen();
    // The login screen for a player without an account: the language (first run) and then
    // the guest window.
    void ShowLoginScreen();
    void ShowLoginScreenButtons();
    void ChangeLanguage(LanguageCode code);
    void RecolorLanguageButtons();
    void ShowGuestLoginWindow();
    void SelectAvatar(Shape* bg, int index);
    void SubmitUserName();
    void ShowGuestNameHint(const std::string& typed);
    void LoginToFacebook();
    void ContinueToMainMenu();
    void OnPlayfabSetupComplete(bool success);
    // The games played from the player data the login loaded (0, written back, when absent);
    // without a set-up the device's own count stays.
    void LoadGamesPlayed(bool setUp);
    void OnLogin(bool success);
    // Builds the avatar tiles of the title's guest avatars under guestAvatarParent.
    void BuildGuestAvatars();

    // Main menu.
    void LoadOfflineGame();
    void LoadOnlineGame();
    // Private tables: the window that creates one or leads to the room-code window.
    void ShowPrivateTableWindow();
    void ClosePrivateTableWindow();
    void createPrivateTable();
    void onCreatePrivateRoom();
    void ShowJoinTableWindow();
    void CloseJoinTableWindow();
    void onJoinRoomCodeTextChanged(const std::string& text);
    void onJoinRoomSubmit();
    // Joins the private room a challenge named, whose code the table settings already hold;
    // false when the player cannot go (no network, too few coins: a dialog says so).
    bool JoinChallengedTable();
    UIInputField* joinRoomText = nullptr;
    Node* joinTableButton = nullptr;
    std::string mRoomCode;
    void ShowSettingsScreen();
    void ToggleMusic();
    void ToggleSFX();
    void ShowGameRulesWindow();
    void ShowHowToPlayWindow();
    // Windows of the backend's services; each needs a network and a backend login.
    void ShowPlayerProfileWindow();
    void ShowAchievementsWindow();
    void ShowLeaderboardWindow();
    void ShowFriendsWindow();
    void ShowUpdateProfileWindow();
    void CloseUpdateProfileWindow();
    // Asks first; a yes leads back to the login screen for another guest login.
    void LogOutFromPlayfab();
    void ShareOnFacebook();
    void ShowTitleNewsWindow();
    void ShowTermsOfUse();
    void ShowPrivacyPolicy();
    void ShowFacebookPage();
    // The share message's text around the store links.
    static std::string shareText(const std::string& gameTitle, const std::string& links);
    // The catalogue of the maker's other games (network required), and from it the maker's
    // developer page in the store.
    void ShowMoreGamesWindow();
    void ShowDeveloperPage();
    static std::string developerPageURL();
    // The house advertisement: the launch check, the fetch of its record's picture and the
    // visit button's one-use handler.
    void CheckForKiteAds();
    void FetchKiteAdData(const std::string& record);
    void OnVisitKiteAdsButtonTap();
    static bool isKiteAdsLaunch(int launchCount);
    // The daily reward's prize wheel.
    void ShowFreeRewardWindow();
    void RefreshFreeRewardBadge();
    // The free-coins button: a rewarded advertisement for coins.
    void ShowRewardAd();
    void OnRewardAdLoaded(bool ready);
    // The launch advertisement, once an app-open advertisement has loaded.
    void OnAppOpenAdLoaded();

    // Rate request, 3 s after the main menu is shown.
    void ShowRateUsRequest();
    void RateNow();
    void ShowExitDialog();
    // The exit question's answer: quits the application.
    void QuitApplication();

    // Profile events.
    void OnNameChanged(const std::string& name);
    void OnCoinsChanged(int previousCoins, int newCoins);
    void OnExperienceChanged(int experience);
    void RefreshLevelSlider();

    // The whole name shown on the main menu: its first MENU_NAME_LENGTH characters.
    static std::string menuName(const std::string& name);
    // Whether the rate request may come at this launch (network and rating aside).
    static bool isRateLaunch(int launchCount);
    // The store page of the application.
    static std::string storeDetailsURL();

    // Set when the player was logged in (or, offline, reached the main menu) in this run.
    static bool loggedInThisRun();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    // A private table asks for some coins in hand; a dialog says so when they are missing.
    bool hasCoinsToJoin();
    std::vector<std::pair<LanguageCode, UIButton*>> settingsLanguageButtons() const;
    void bindLanguageButtons();
    void showSplashLanguageChoice(bool show);
    void subscribeSetup();
    void unsubscribeSetup();
    void showMenuButtons();
    void setCoinsLabel(int coins);
    void showTickMarks();

    bool mSubscribed = false;
    EventToken mNameToken = 0, mXPToken = 0, mCoinsToken = 0, mOfflineCoinsToken = 0, mLoginToken = 0;
    EventToken mSetupToken = 0;
    EventToken mRewardReadyToken = 0, mAppOpenToken = 0;
    AdvertisingService* mSubscribedAds = nullptr;
    void setFreeChipsAnimation(bool ready);
    bool mSetupSubscribed = false;
    EventToken mCheckOutToken = 0;
    bool mCheckOutBound = false;
    // Gone with the controller, so a picture that arrives later is dropped.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace mindi
