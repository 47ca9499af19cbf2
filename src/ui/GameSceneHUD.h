// The scene "GameSceneHUD", loaded additive over the table scene "GameScene4P": the canvas
// with the game scene's controller, its three screens, the rules and how-to-play windows and
// the scene's dialog overlay. Node paths below the scene root (stable; scripts and tests use
// them):
//
//   Canvas                                       GameSceneUIController
//   Canvas/GameplayScreen                        the top bar over the table
//     CoinsPanel, CoinsLabel, RoomLabel, PauseButton,
//     ChatButton (online tables only), ChatButton/NewMessageSign
//   Canvas/PauseScreen
//     Backdrop, Panel, Title, ResumeButton, MusicToggle/Check/TickMark,
//     SfxToggle/Check/TickMark, GameRulesButton, HowToPlayButton, QuitButton
//   Canvas/GameOverScreen
//     Backdrop, Card, ResultHeader, CountdownText, NewGameButton, RematchButton, HomeButton
//     Card/WinningSide/Header, Card/WinningSide/WinningTeam/Entry1|Entry2,
//     Card/WinningSide/Crown1|Crown2, Card/WinningSide/Trophy, Card/WinningSide/Blast,
//     Card/WinningSide/WinningMindiPanel/mindiCards
//     Card/DefeatedSide/Header, Card/DefeatedSide/DefeatedTeam/Entry1|Entry2,
//     Card/DefeatedSide/DefeatedMindiPanel/mindiCards
//   An entry: profileMask/profile (picture), profileMask/initial, namebg/NAME,
//     namebgred/NAME, scorebg/score
//   Canvas/GameRulesWindow, Canvas/HowToPlayWindow
//     Card/Title, Card/CloseButton, Card/Viewport/Content, Card/ScrollUpButton,
//     Card/ScrollDownButton, Card/ScrollTrack/Thumb
//   Canvas/ChatWindow                            the room chat (UIChatPopup)
//     Panel/Header/RoomName, Panel/ScrollUpButton, Panel/ScrollDownButton, Panel/CloseButton,
//     Panel/Messages (the runs of the lines in view, newest first: Run0, Run1, ...),
//     Panel/InputField (TextArea/Text, TextArea/Placeholder), Panel/SendButton
//   Canvas/AchievementNotice                     Root/Banner (Icon, Heading, Name)
//   Canvas/DialogBox                             the overlay, built on first use
#pragma once

namespace mindi {

class Node;

inline constexpr const char* GAME_SCENE_HUD = "GameSceneHUD";

void buildGameSceneHUD(Node& root);

} // namespace mindi
