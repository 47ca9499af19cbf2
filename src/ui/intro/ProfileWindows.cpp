/*
 * Fills the profile window and runs the window that changes the player's name and avatar. Refresh
 * writes what is known locally at once, then callbacks add the leaderboard standing, picture and
 * level. The update window keeps the pending avatar in the shared IntroSession and the one to go
 * back to in tmpGuestAvatarIndex. Submitting checks both entries first, then writes them to the
 * profile, the preferences and, when present, the backend. The two windows replace each other
 * through the controller's hide and show callbacks.
 */
#include "ui/intro/ProfileWindows.h"

#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/GameSkins.h"
#include "config/LoginType.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "framework/UIButton.h"
#include "framework/UIInputField.h"
#include "ui/intro/GuestName.h"
#include "ui/intro/IntroScreenUIController.h"
#include "ui/intro/IntroServices.h"
#include "ui/intro/IntroWidgets.h"
#include "ui/intro/UIGuestAvatar.h"

#include <cstdio>

namespace mindi {

namespace profileStats {

std::string winPercentText(int wins, int played)
{
    // Without any games the result is "0.00%" instead of a division by zero. Three wins in seven
    // games give "42.86%".
    const double percent = played > 0 ? static_cast<double>(wins) / static_cast<double>(played) * 100.0 : 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", percent);
    return text;
}

std::string rankText(int rank) { return "#" + std::to_string(rank); }

OwnStanding findOwn(const std::vector<PlayerLeaderboardEntry>& entries, const std::string& playfabID)
{
    OwnStanding own;
    // Without this test an empty id could match an entry whose own id is empty.
    if (playfabID.empty())
        return own;
    for (const PlayerLeaderboardEntry& e : entries)
        if (e.PlayFabId == playfabID) {
            own.found = true;
            own.wins = e.StatValue;
            // Positions count from 0, so the leader's 0 becomes rank 1 and is shown as "#1".
            own.rank = e.Position + 1;
            break;
        }
    return own;
}

} // namespace profileStats

// --- the profile window ----------------------------------------------------------------------

void UIProfilePanel::Refresh()
{
    // An account signed in through Facebook does not get the button that leads to the update
    // window.
    if (updateProfileButton)
        updateProfileButton->setActive(PlayerPreference::loginType() != LoginType::Facebook);
    if (profileWindowPlayerNameLabel)
        profileWindowPlayerNameLabel->setText(PlayerProfile::playerName());
    if (profileWindowPlayerCoinsLabel)
        profileWindowPlayerCoinsLabel->setText(std::to_string(PlayerProfile::totalCoins()));
    if (profileWindowGamePlayedStatsLabel)
        profileWindowGamePlayedStatsLabel->setText(std::to_string(PlayerProfile::gamesPlayed()));
    if (profileWindowRankLabel)
        profileWindowRankLabel->setText("--");
    // Until the board answers, the standing is not known.
    if (profileWindowGamesWonLabel)
        profileWindowGamesWonLabel->setText("--");
    if (profileWindowWinPercentLabel)
        profileWindowWinPercentLabel->setText("--");
    if (profileWindowPlayerLevelLabel)
        profileWindowPlayerLevelLabel->setText("");

    if (PlayFabManager* backend = PlayFabManager::instance()) {
        // The reply may come after this panel has gone. The weak pointer lets the callback notice
        // that before it touches any member; capturing the shared one would keep the flag alive
        // and defeat the test.
        std::weak_ptr<bool> alive = mAlive;
        backend->GetLeaderboardAroundCurrentUser(
            Game::HIGHSCORELEADERBOARD, AROUND_COUNT,
            [this, alive](bool ok, const std::vector<PlayerLeaderboardEntry>& entries) {
                if (!alive.expired())
                    OnStandingReceived(ok, entries);
            });
    }

    // Switched on before the request, so that even a callback that runs immediately leaves the
    // loader hidden at the end.
    if (profileLoader)
        profileLoader->setActive(true);
    std::weak_ptr<bool> alive = mAlive;
    PlayerProfile::GetLocalPlayerProfileImage([this, alive](const std::string& image) {
        if (alive.expired())
            return;
        // An empty image keeps the picture already shown, but the loader is hidden either way.
        if (profileWindowPlayerProfileSprite && !image.empty())
            profileWindowPlayerProfileSprite->setImage(image);
        if (profileLoader)
            profileLoader->setActive(false);
    });

    Game::GetPlayerLevel([this](int level, float progress, bool) {
        if (profileWindowPlayerLevelLabel)
            profileWindowPlayerLevelLabel->setText(Game::GetLocTxt(LKeys::LEVEL) + ": " + std::to_string(level));
        if (LevelSlider* slider = profileWindowProfileLevelSlider) {
            auto& tweens = context().tweens();
            // A reopened window may still have the earlier fill running, and two tweens would pull
            // the bar to different values.
            tweens.cancelTarget(slider);
            // The tween waits for SLIDER_DELAY before it moves, so the bar is emptied here rather
            // than showing its old value meanwhile.
            slider->setValue(0);
            tweens
                .value(slider, 0, progress, IntroScreenUIController::SLIDER_TIME,
                       [slider](float v) { slider->setValue(v); })
                .ease(Ease::InCubic)
                .delay(IntroScreenUIController::SLIDER_DELAY);
        }
    });
}

void UIProfilePanel::OnStandingReceived(bool success, const std::vector<PlayerLeaderboardEntry>& entries)
{
    // A failed or empty answer, or one that arrives while the panel is hidden, leaves the "--"
    // placeholders in place.
    if (!success || entries.empty() || !node().activeInHierarchy())
        return;
    const profileStats::OwnStanding own = profileStats::findOwn(entries, PlayerProfile::playFabID());
    if (profileWindowGamesWonLabel)
        profileWindowGamesWonLabel->setText(std::to_string(own.wins));
    // Combines the board's win count with the locally known number of games: 12 wins and 40 games
    // give "30.00%".
    if (profileWindowWinPercentLabel)
        profileWindowWinPercentLabel->setText(profileStats::winPercentText(own.wins, PlayerProfile::gamesPlayed()));
    if (profileWindowRankLabel)
        profileWindowRankLabel->setText(profileStats::rankText(own.rank));
}

// --- the update window -----------------------------------------------------------------------

void UIUpdateProfilePanel::buildTiles()
{
    if (!updateGuestAvatarParent || !controller)
        return;
    // Tiles from an earlier opening are removed first, since the list is rebuilt from the current
    // skin on each opening.
    for (UIGuestAvatar* tile : tiles)
        tile->node().destroy();
    tiles.clear();
    const std::vector<std::string>& avatars = GameSkinData::currentGameData().guestAvatars();
    const float tile = 104, gap = 18, margin = 12;
    // Margins, tiles and the gaps between them: ten avatars need 24 + 1040 + 162 = 1226. The empty
    // case is tested because size() - 1 would wrap around on an unsigned zero.
    const float width = margin * 2 + static_cast<float>(avatars.size()) * tile +
                        static_cast<float>(avatars.empty() ? 0 : avatars.size() - 1) * gap;
    for (std::size_t i = 0; i < avatars.size(); ++i) {
        // Tiles are placed by their centres around the row's middle. With ten avatars the first
        // sits at -549, each next one 122 further right, and the last at 549.
        const float x = -width / 2 + margin + tile / 2 + static_cast<float>(i) * (tile + gap);
        UIGuestAvatar& avatar = makeGuestAvatarTile(*updateGuestAvatarParent, static_cast<int>(i), avatars[i], {x, 0},
                                                    tile, controller->guestAvatarDeselectedColor);
        Shape* bg = avatar.bgSprite;
        const int index = avatar.index;
        // The background and index are captured by value, so each button keeps its own tile's pair
        // after the loop moves on.
        avatar.button()->onButtonPressAction.add([this, bg, index] { SelectUpdateAvatar(bg, index); });
        tiles.push_back(&avatar);
    }
    // The scroll row cannot work out its own extent; without this width it would scroll by the
    // wrong distance or not at all.
    if (updateAvatarScrollView)
        updateAvatarScrollView->contentWidth = width;
}

void UIUpdateProfilePanel::ShowUpdateProfileWindow()
{
    if (!controller)
        return;
    IntroSession& session = IntroSession::current();
    // A player known from an earlier run has the avatar of the device's preferences.
    if (session.guestAvatarIndex < 0)
        session.guestAvatarIndex = PlayerPreference::avatarIndex();
    // Noted before any tile is selected, because selecting overwrites the session's index.
    tmpGuestAvatarIndex = session.guestAvatarIndex;
    if (updateAvatarScrollView)
        updateAvatarScrollView->setHorizontalNormalizedPosition(ROW_START);
    // The update window is opened from the hide callback, so the profile window gives way first.
    // Tiles, name and selection are filled in there too, and the row slides from ROW_START to its
    // beginning in the show callback.
    controller->HideWindow(UIWindows::ProfileWindow, [this] {
        controller->ShowWindow(UIWindows::UpdateProfileWindow, [this] {
            if (updateAvatarScrollView)
                updateAvatarScrollView->slideTo(0, ROW_SLIDE_TIME, Ease::InOutCirc);
        });
        buildTiles();
        if (updateGuestNameInputField)
            updateGuestNameInputField->setText(PlayerProfile::playerName());
        const int index = IntroSession::current().guestAvatarIndex;
        if (index < 0) {
            Game::Log("Error. guestAvatarIndex is invalid " + std::to_string(index), LogType::Error);
            return;
        }
        // The index may come from a longer avatar list than the current skin has; then no tile is
        // marked and the window still opens.
        if (index < static_cast<int>(tiles.size()))
            SelectUpdateAvatar(tiles[static_cast<std::size_t>(index)]->bgSprite, index);
    });
}

void UIUpdateProfilePanel::SelectUpdateAvatar(Shape* bg, int index)
{
    if (!controller)
        return;
    // All tiles are reset before one is coloured, so at most one looks selected. A null background
    // leaves none marked but still records the index.
    for (UIGuestAvatar* tile : tiles)
        tile->bgSprite->setFill(controller->guestAvatarDeselectedColor);
    if (bg)
        bg->setFill(controller->guestAvatarSelectedColor);
    IntroSession::current().guestAvatarIndex = index;
    PlayerPreference::setAvatarIndex(index);
    const auto& avatars = GameSkinData::currentGameData().guestAvatars();
    if (preview && index >= 0 && index < static_cast<int>(avatars.size()))
        preview->setImage(avatars[static_cast<std::size_t>(index)]);
}

void UIUpdateProfilePanel::CloseUpdateProfileWindow()
{
    if (!controller)
        return;
    // Puts back the index noted when the window opened, or the one last submitted, so the session
    // no longer holds the pending choice.
    IntroSession::current().guestAvatarIndex = tmpGuestAvatarIndex;
    controller->HideWindow(UIWindows::UpdateProfileWindow,
                           [this] { controller->ShowWindow(UIWindows::ProfileWindow); });
}

void UIUpdateProfilePanel::SubmitUpdateUserName()
{
    if (!controller || !updateGuestNameInputField)
        return;
    // Editing is ended before the text is read below.
    updateGuestNameInputField->DeactivateInputField();
    const int avatar = IntroSession::current().guestAvatarIndex;
    // Both checks come before the first write, so a refused avatar or name leaves the profile,
    // preferences and backend as they were when the button was pressed. The update window stays
    // open behind the message.
    if (avatar < 0) {
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::CHOOSESUITABLEAVATAR),
                        Game::GetLocTxt(LKeys::OK), {});
        return;
    }
    const NameCheck check = checkGuestName(updateGuestNameInputField->text());
    if (!check.accepted()) {
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::PLAYERNAMEERROR),
                        Game::GetLocTxt(LKeys::OK), {});
        return;
    }
    // From here on the name returned by the check is used, not the raw field text, so every place
    // stores the same one.
    PlayerProfile::setPlayerName(check.name);
    PlayFabManager* backend = PlayFabManager::instance();
    // Without a backend the change is still kept on the device. With one, the avatar is sent as
    // decimal text, "7" for index 7, the form that list rows read as a guest avatar index.
    if (backend) {
        backend->setGuestAvatarIndex(avatar);
        backend->UpdateUserAvatarURL(std::to_string(avatar));
    }
    PlayerPreference::setPlayerName(check.name);
    PlayerPreference::setAvatarIndex(avatar);
    if (backend)
        backend->UpdateUserTitleDisplayName(check.name);
    // Refresh sets only the profile window's own picture, so the main menu's is replaced here. An
    // empty image leaves the old one.
    PlayerProfile::GetLocalPlayerProfileImage([this](const std::string& image) {
        if (controller && controller->mainMenuProfileImage && !image.empty())
            controller->mainMenuProfileImage->setImage(image);
    });
    // What was stored now is what a later close goes back to.
    tmpGuestAvatarIndex = avatar;
    // Returns through ShowPlayerProfileWindow, whereas closing without submitting uses the plain
    // ShowWindow.
    controller->HideWindow(UIWindows::UpdateProfileWindow, [this] { controller->ShowPlayerProfileWindow(); });
}

} // namespace mindi
