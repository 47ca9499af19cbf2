// The intro scene's windows over the player's account: the profile and its update window,
// the leaderboard, the achievements and the friends list, and the notice of a completed
// achievement. Node paths below the canvas (stable; scripts and tests use them):
//
//   ProfileWindow        UIProfilePanel; Card/Title, Card/CloseButton, Card/Avatar, Card/Loader,
//     Card/Name, Card/Level, Card/LevelSlider, Card/Stats/Coins|GamesPlayed|GamesWon|WinPercent|Rank
//     (each with Caption and Value), Card/UpdateProfileButton, Card/LogOutButton
//   UpdateProfileWindow  UIUpdateProfilePanel; Card/Title, Card/CloseButton, Card/Preview,
//     Card/NameField, Card/AvatarRow/Content/Avatar_00.., Card/ScrollLeft, Card/ScrollRight,
//     Card/SubmitButton
//   LeaderboardWindow    UILeaderboardPanel; Card/Title, Card/CloseButton, Card/GlobalTab,
//     Card/WeeklyTab (each with Arrow), Card/Heads, Card/GlobalList|WeeklyList/Content/Row_0..
//     (RankBadge/Rank, Avatar, Loader, Name, Underline, Score, OwnBand), Card/ScrollUp, Card/ScrollDown
//   AchievementsWindow   UIAchievementsPanel; Card/Title, Card/CloseButton,
//     Card/List/Content/Row_0.. (Icon, Tick, Name, Bar, Steps, Reward/Amount), Card/ScrollUp,
//     Card/ScrollDown, Card/Rail/Thumb
//   FriendsWindow        UIFriendsPanel; Card/Title, Card/CloseButton, Card/PlayerId/Value,
//     Card/FriendField, Card/AddButton, Card/Empty, Card/List/Content/Row_0.. (Status, Avatar, Name,
//     ChallengeButton, RemoveButton), Card/ScrollUp, Card/ScrollDown, Card/Rail/Thumb
//   AchievementNotice    UIAchievementsNotification; Root/Banner (Icon, Heading, Name)
//   FriendRequestPanel, GameRequestPanel, GameNoticePanel   see UINotificationPanels.h
//   VersionCheck         the update question after a login
#pragma once

namespace mindi {

class IntroScreenUIController;
class Node;
class UIController;

void buildAccountWindows(Node& canvas, IntroScreenUIController& c);
// The friends window under a canvas, owned by that scene's controller (the game scene's too).
void buildFriendsWindow(Node& canvas, UIController& c);

} // namespace mindi
