// The scene "IntroScene": the canvas with the intro controller, its five screens, the
// language choice, the guest login window, the rules and how-to-play windows, the daily
// reward and news windows and the scene's dialog overlay, plus the notification hook. Node paths below the scene root
// (stable; scripts and tests use them):
//
//   Canvas                                   IntroScreenUIController
//   Canvas/Backdrop                          the felt behind every screen
//   Canvas/SplashScreen                      Logo, Status/LoadingWheel, Status/StatusLabel
//   Canvas/LoginScreen                       Logo, LoginButtons/GuestButton, LoginButtons/FacebookButton
//   Canvas/MainMenuScreen                    Logo, PlayButton, MultiplayerButton, PrivateTableButton,
//     ProfilePanel/Avatar, ProfilePanel/Name, ProfilePanel/LevelBadge/Level, ProfilePanel/LevelSlider,
//     CoinsPanel/Coin, CoinsPanel/Coins, SettingsButton, RulesButton, HowToPlayButton,
//     DailyRewardButton (with ReadyBadge), NewsButton, FacebookPageButton (each with Caption),
//     ShareButton, AchievementsButton, ProfileButton, LeaderboardButton, StoreButton,
//     FriendsButton, InviteFriendsButton
//   Canvas/SettingsScreen                    BackButton, Card/Title, Card/MusicToggle/TickMark,
//     Card/SfxToggle/TickMark, Card/RulesButton, Card/HowToPlayButton, Card/LanguageHeading,
//     Card/Lang_en|fr|de|es|it|pt (Label, Selected), Card/Version, Card/TermsOfUseButton, Card/PrivacyPolicyButton
//   Canvas/TableTypeScreen                   GameModeScreen; BackButton, CoinsPanel/Coins, Card/Title,
//     Card/BetHeading, Card/Bet100|Bet200|Bet500, Card/ModeHeading, Card/CutMode|HideMode,
//     Card/PlayButton (a toggle shows its child On or Off)
//   Canvas/LanguageChooser                   the first-run choice: Card/Heading, Card/Lang_en|...
//   Canvas/GuestLoginWindow                  Card/Title, Card/Preview, Card/NameField (TextArea/Text,
//     TextArea/Placeholder, TextArea/Caret), Card/NameHint, Card/AvatarRow/Content/Avatar_00..19, Card/ScrollLeft,
//     Card/ScrollRight, Card/SubmitButton
//   Canvas/GameRulesWindow, Canvas/HowToPlayWindow
//     Card/Title, Card/CloseButton, Card/Heading, Card/Body, Card/Picture, Card/Caption,
//     Card/PageLabel, Card/PreviousButton, Card/NextButton
//   Canvas/DailyRewardWindow                 FortuneWheelManager on Card; Card/Title, Card/CloseButton,
//     Card/Circle/Sector_1..8/Value, Card/Pointer, Card/SpinComplete, Card/CoinsPanel/Coins,
//     Card/DeltaCoins, Card/FreeTurnButton, Card/PaidTurnButton, Card/NextTurnTimer/Time
//   Canvas/TitleNewsWindow                   Card/Title, Card/CloseButton, Card/NewsTitle, Card/NewsBody
//   Canvas/ProfileWindow, UpdateProfileWindow, LeaderboardWindow, AchievementsWindow,
//     FriendsWindow, AchievementNotice       see AccountWindows.h
//   Canvas/DialogBox                         the overlay, built on first use
//   LocalNotificationHandler
//
// The scene expects the objects of the first scene (GameManager, PlayerPreference,
// SoundManager) to be there; the program's wiring adds them beside the scene.
#pragma once

namespace mindi {

class Node;

inline constexpr const char* INTRO_SCENE = "IntroScene";

void buildIntroScene(Node& root);

} // namespace mindi
