// Images and sprites that take their picture and tint from a style. With overrideSprite the
// picture set in the scene stays and only the tint comes from the style.
#pragma once

#include "engine/Drawables.h"
#include "framework/UIFramework.h"
#include "framework/UIStyle.h"

#include <memory>

namespace mindi {

class UIImage : public Component, public UIFramework {
public:
    UIImage() = default;
    explicit UIImage(std::shared_ptr<const UIImageStyle> imageStyle, bool overrideImage = false)
        : style(std::move(imageStyle)), overrideSprite(overrideImage)
    {}

    std::shared_ptr<const UIImageStyle> style;
    bool overrideSprite = false;
    // The node's picture or shape; a shape takes the tint only.
    Graphic* sprite = nullptr;

    void UpdateUI() override;
    void UpdateGraphic();

protected:
    void awake() override;
    void start() override { UpdateGraphic(); }
};

class UISpriteRenderer : public Component, public UIFramework {
public:
    UISpriteRenderer() = default;
    explicit UISpriteRenderer(std::shared_ptr<const UISpriteRendererStyle> spriteStyle, bool overrideImage = false)
        : style(std::move(spriteStyle)), overrideSprite(overrideImage)
    {}

    std::shared_ptr<const UISpriteRendererStyle> style;
    bool overrideSprite = false;
    Sprite* sprite = nullptr;

    void UpdateUI() override;
    void UpdateGraphic();

protected:
    void awake() override;
    void start() override { UpdateGraphic(); }
};

} // namespace mindi
