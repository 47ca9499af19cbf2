/*
 * Hands the current skin's clip to the node's KeyframePlayer and plays the chosen sequence, first
 * through UpdateGraphic() and again on later enables.
 */
#include "framework/UIFlashAnimation.h"

#include "config/Game.h"

namespace mindi {

void UIFlashAnimation::awake()
{
    if (!clip)
        clip = node().get<KeyframePlayer>();
    // The node gets a player if it has none, so `clip` is set from here on.
    if (!clip)
        clip = &node().add<KeyframePlayer>();
    if (Game::state().modifyUIWhilePlaying)
        UpdateGraphic();
}

void UIFlashAnimation::start()
{
    mStarted = true;
    UpdateGraphic();
}

void UIFlashAnimation::UpdateGraphic()
{
    if (!style) {
        Game::Log("Style asset is not assigned to " + node().name(), LogType::Error);
        return;
    }
    const FlashStyleEntry* entry = style->currentStyle();
    if (!entry || !clip)
        return;
    // The clip is swapped only when the skin asks for another one; play() below runs either way.
    if (clip->clip() != entry->clip)
        clip->setClip(entry->clip);
    if (!clip->play(animationKey))
        Game::Log(node().name() + ": the animation has no sequence \"" + animationKey + "\"", LogType::Warning);
}

void UIFlashAnimation::onEnable()
{
    // The first run starts from start(); later enables replay the sequence.
    if (mStarted && clip && clip->clip())
        clip->play(animationKey);
}

void UIFlashAnimation::onDisable()
{
    if (jumpToEndFrameOnDisable && clip)
        clip->jumpToEnd();
}

} // namespace mindi
