/*
 * Turns taps on the stake and mode toggles into the shared TableSettings and decides on play
 * whether a table may start. The toggles and the settings hold the same choice twice, so the
 * handlers change both together, and onEnable resets both. bindToggles has to run before taps
 * reach the stake and mode handlers. On play, onPlay checks the network where the table type needs
 * it, startTable checks the balance and the once-per-visit flag, and loadGameScenes leaves for the
 * table.
 */
#include "ui/intro/GameModeScreen.h"

#include "account/PlayerProfile.h"
#include "cards/Constants.h"
#include "config/Game.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "framework/UIController.h"
#include "services/SoundManager.h"
#include "ui/intro/IntroServices.h"
#include "ui/intro/IntroWidgets.h"

#include <charconv>
#include <string>

namespace mindi {

namespace {

// The table's game modes (GamePlayManager's CUT_MODE and HIDE_MODE).
constexpr int CUT_MODE = 101;
constexpr int HIDE_MODE = 201;

// A tag of "200" gives 200; a tag that does not start with a number leaves the stake at 0.
int stakeOf(const IntroToggle& toggle)
{
    const std::string& tag = toggle.node().tag();
    int stake = 0;
    std::from_chars(tag.data(), tag.data() + tag.size(), stake);
    return stake;
}

void tap()
{
    if (SoundManager* sound = SoundManager::instance())
        sound->PlayOneShot(AudioClips::ButtonTap, 1.0f);
}

} // namespace

void GameModeScreen::bindToggles()
{
    // The event's bool is ignored: the handlers read the toggle itself, since they may switch it
    // back on.
    for (IntroToggle* t : {mHundredToggle, mDoubleToggle, mFiveHundredToggle})
        if (t)
            t->onValueChanged.add([this, t](bool) { onBidChanged(*t); });
    for (IntroToggle* t : {mCutModeToggle, mHideModeToggle})
        if (t)
            t->onValueChanged.add([this, t](bool) { onGameModeChanged(*t); });
}

void GameModeScreen::onEnable()
{
    playClicked = false;
    TableSettings& table = TableSettings::current();
    table.mBets = DEFAULT_BET;
    table.mGameMode = CUT_MODE;
    table.mJoinRoomCode.clear();
    if (mCoinsLabel)
        mCoinsLabel->setText(std::to_string(PlayerProfile::totalCoins()));
    // The settings are written again along with the toggles, because a tap during the delay may
    // have changed them: 500 chosen after 0.1 s goes back to 100. The stake comes from DEFAULT_BET
    // and not from the toggle's tag, so mDefaultBet has to be the toggle for that same amount.
    context().scheduler().after(this, DEFAULTS_DELAY, [this] {
        switchOnDefaults();
        TableSettings& settings = TableSettings::current();
        settings.mBets = DEFAULT_BET;
        settings.mGameMode = CUT_MODE;
    });
}

void GameModeScreen::switchOnDefaults()
{
    // Like a toggle group: the default comes on and the others of its group go off.
    for (IntroToggle* t : {mHundredToggle, mDoubleToggle, mFiveHundredToggle})
        if (t)
            t->SetIsOnWithoutNotify(t == mDefaultBet);
    for (IntroToggle* t : {mCutModeToggle, mHideModeToggle})
        if (t)
            t->SetIsOnWithoutNotify(t == mDefaultGameMode);
}

void GameModeScreen::onNumberOfPlayersChanged(IntroToggle& toggle)
{
    // Four players at every table; the toggle only answers the tap.
    if (toggle.isOn())
        tap();
}

void GameModeScreen::onBidChanged(IntroToggle& toggle)
{
    // Tapping the selected stake switches it off, so it is put back on and one stake stays
    // selected.
    if (!toggle.isOn())
        toggle.SetIsOnWithoutNotify(true);
    const int stake = stakeOf(toggle);
    // Switched off without notice: a change event would bring each of them back into this handler,
    // where it would turn itself on and take over the selection.
    for (IntroToggle* t : {mHundredToggle, mDoubleToggle, mFiveHundredToggle})
        if (t && t != &toggle)
            t->SetIsOnWithoutNotify(false);
    TableSettings::current().mBets = stake;
    tap();
}

void GameModeScreen::onGameModeChanged(IntroToggle& toggle)
{
    if (!toggle.isOn())
        toggle.SetIsOnWithoutNotify(true);
    // Only "cut" within the tag is looked for; a toggle with any other tag selects the hide mode.
    const bool cut = toggle.node().tag().find("cut") != std::string::npos;
    if (cut) {
        if (mHideModeToggle)
            mHideModeToggle->SetIsOnWithoutNotify(false);
        TableSettings::current().mGameMode = CUT_MODE;
    } else {
        if (mCutModeToggle)
            mCutModeToggle->SetIsOnWithoutNotify(false);
        TableSettings::current().mGameMode = HIDE_MODE;
    }
    tap();
}

void GameModeScreen::onPlay()
{
    const int type = TableSettings::current().mTableType;
    // Other table types go straight to startTable, with no connection needed.
    if (type == Constants::MULTIPLAYER || type == Constants::PRIVATE_TABLE) {
        const bool online = controller ? controller->CheckIfConnectedToInternet(true) : Game::isConnectedToInternet();
        if (!online)
            return;
    }
    startTable();
}

void GameModeScreen::startTable()
{
    // The balance must be greater than the stake: a balance equal to it is refused.
    if (TableSettings::current().mBets >= PlayerProfile::totalCoins()) {
        // With a rewarded advertisement ready the dialog points at the free coins.
        AdvertisingService* ads = IntroServices::current().ads;
        if (freeCoins && ads && ads->rewardVideoReady()) {
            DialogBox::Show(Game::GetLocTxt(LKeys::NOTENOUGHCOINS),
                            Game::GetLocTxt(LKeys::NOENOUGHCOINSMSG) + "\n" + Game::GetLocTxt(LKeys::CHANCETOEARNCOINS),
                            Game::GetLocTxt(LKeys::GET), Game::GetLocTxt(LKeys::LATER), [this](bool response, bool) {
                                // Tested again because the answer comes later than the check that
                                // opened the dialog.
                                if (response && freeCoins)
                                    freeCoins();
                            });
            return;
        }
        DialogBox::Show(Game::GetLocTxt(LKeys::NOTENOUGHCOINS), Game::GetLocTxt(LKeys::NOENOUGHCOINSMSG),
                        Game::GetLocTxt(LKeys::OK), {});
        return;
    }
    // Comes after the balance check, so a refused start does not use up the visit's one start;
    // onEnable clears the flag for the next visit.
    if (playClicked)
        return;
    playClicked = true;
    loadGameScenes(context());
}

// Static and given only the context, so nothing in the callback depends on the screen. The
// interface is loaded from the first load's callback because it is added on top of the table
// scene, which has to be there first.
void GameModeScreen::loadGameScenes(AppContext& ctx)
{
    // Both loads finish after this scene is gone: they must not reach back into it.
    ctx.scenes().loadScene(Game::GAMESCENENAME, LoadSceneMode::Single,
                           [&ctx] { ctx.scenes().loadScene(Game::GAMESCENEHUDNAME, LoadSceneMode::Additive); });
}

} // namespace mindi
