// Plays a styled vector animation: gives the node's KeyframePlayer the clip of the current
// skin and runs the sequence `animationKey`. With jumpToEndFrameOnDisable a hidden animation
// is left on its last frame, so it reads right the next time it is seen.
#pragma once

#include "framework/KeyframePlayer.h"
#include "framework/UIStyle.h"

#include <memory>
#include <string>

namespace mindi {

class UIFlashAnimation : public Component {
public:
    UIFlashAnimation() = default;
    UIFlashAnimation(std::shared_ptr<const UIFlashStyle> flashStyle, std::string key, bool jumpToEnd = false)
        : style(std::move(flashStyle)), animationKey(std::move(key)), jumpToEndFrameOnDisable(jumpToEnd)
    {}

    std::shared_ptr<const UIFlashStyle> style;
    KeyframePlayer* clip = nullptr;
    std::string animationKey;
    bool jumpToEndFrameOnDisable = false;

    void UpdateGraphic();

protected:
    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;

private:
    bool mStarted = false;
};

} // namespace mindi
