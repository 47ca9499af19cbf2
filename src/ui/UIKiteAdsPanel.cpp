#include "ui/UIKiteAdsPanel.h"

#include "ads/MG_MoreGames.h"
#include "config/Game.h"
#include "engine/AppContext.h"
#include "framework/UIButton.h"

namespace mindi {

void UIKiteAdsPanel::onEnable()
{
    ContextScope scope(context());
    // Back where the card and the button rest, fully shown: a closing left them out of sight.
    auto& tweens = context().tweens();
    if (dialog) {
        tweens.cancelTarget(dialog);
        dialog->setPosition(dialogInitPos);
    }
    if (visitStoreButton) {
        tweens.cancelTarget(visitStoreButton);
        visitStoreButton->setPosition(visitStoreButtonInitPos);
    }
    // The fade runs under this panel's own key: the window's node has its own tweens.
    tweens.cancelTarget(this);
    if (panel)
        panel->setAlpha(1);
    // Bound once and heeded only while the panel is active: the buttons are children of the
    // panel's node and go before it when the scene is torn down.
    if (mBound)
        return;
    if (checkOutButton)
        checkOutButton->onButtonPressAction.add([this] {
            if (isActiveAndEnabled())
                OnCheckOut();
        });
    if (closeButton)
        closeButton->onButtonPressAction.add([this] {
            if (isActiveAndEnabled())
                OnClose();
        });
    mBound = true;
}

void UIKiteAdsPanel::OnCheckOut()
{
    if (!MG_isWebLink(downloadURL))
        return;
    Game::Log("downloadURL:: " + downloadURL);
    if (logEvent)
        logEvent(GameEvents::VisitKiteAdLink, EventBody("VisitKiteAdLink", downloadURL));
    context().platform().openURL(downloadURL);
}

void UIKiteAdsPanel::OnClose()
{
    auto& tweens = context().tweens();
    if (dialog)
        tweens.moveFromTo(*dialog, dialogInitPos, {0, 1000}, TWEENINTIME).ease(Ease::InBack);
    if (visitStoreButton)
        tweens.moveFromTo(*visitStoreButton, visitStoreButtonInitPos, {0, -1600}, TWEENINTIME).ease(Ease::InBack);
    Node* fading = panel ? panel : &node();
    tweens.value(this, 1, 0, TWEENINTIME, [fading](float a) { fading->setAlpha(a); }).onComplete([fading] {
        fading->setActive(false);
    });
}

} // namespace mindi
