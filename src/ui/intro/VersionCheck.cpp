/*
 * Offers the store page when the version received from the backend is newer than this build.
 * Enabling the component subscribes it to the backend's set-up event; a successful set-up starts a
 * short timer, and the timer compares the versions and asks. Disabling cancels the timer and drops
 * the subscription.
 */
#include "ui/intro/VersionCheck.h"

#include "config/Game.h"
#include "config/GameSkins.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "ui/intro/IntroScreenUIController.h"
#include "ui/intro/IntroServices.h"

namespace mindi {

bool VersionCheck::offersUpdate(int remoteVersion, int buildVersion)
{
    // The first test keeps a missing version (-1) from counting as newer: against a build numbered
    // -2, -1 > -2 alone would offer an update.
    return remoteVersion >= 0 && remoteVersion > buildVersion;
}

bool VersionCheck::Check()
{
    if (!offersUpdate(Game::state().photonRemoteGameVersion, GameSkinData::currentGameData().gameVersion()))
        return false;
    DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::UPDATEGAME), Game::GetLocTxt(LKeys::UPDATE),
                    Game::GetLocTxt(LKeys::CANCEL), [this](bool response, bool) {
                        if (response)
                            OpenStorePage();
                    });
    return true;
}

void VersionCheck::OpenStorePage() { context().platform().openURL(IntroScreenUIController::storeDetailsURL()); }

void VersionCheck::onEnable()
{
    BackendLogin* backend = IntroServices::current().backend;
    if (mSubscribed || !backend)
        return;
    mToken = backend->onPlayfabSetupCompleteEvent.add([this](bool success) {
        if (!success)
            return;
        // A second set-up within the delay restarts the wait, so the player is asked once.
        context().scheduler().cancel(mAsk);
        mAsk = context().scheduler().after(this, ASK_DELAY, [this] {
            mAsk = 0;
            Check();
        });
    });
    mSubscribed = true;
}

void VersionCheck::onDisable()
{
    context().scheduler().cancel(mAsk);
    mAsk = 0;
    if (!mSubscribed)
        return;
    // The services may be gone by now, so they are looked up again and checked.
    ContextScope scope(context());
    if (auto* services = context().find<IntroServices>(); services && services->backend)
        services->backend->onPlayfabSetupCompleteEvent.remove(mToken);
    mSubscribed = false;
}

} // namespace mindi
