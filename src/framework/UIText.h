// A label that takes colour, font, size and weight from a text style. Every language but
// English gets the style's size less LOCALIZATIONSCALEOVERRIDE points, because the other five
// languages run longer; the size is refreshed whenever the text is enabled.
#pragma once

#include "engine/Drawables.h"
#include "framework/UIFramework.h"
#include "framework/UIStyle.h"

#include <memory>

namespace mindi {

class UIText : public Component, public UIFramework {
public:
    static constexpr float LOCALIZATIONSCALEOVERRIDE = 5.0f;

    UIText() = default;
    explicit UIText(std::shared_ptr<const UITextStyle> textStyle, bool overrideLoc = false)
        : style(std::move(textStyle)), overrideLocalization(overrideLoc)
    {}

    std::shared_ptr<const UITextStyle> style;
    Label* label = nullptr;
    // Keep the text and font a localised label would set (the size rule still applies).
    bool overrideLocalization = false;

    void UpdateUI() override;
    // Applies colour, font, size and weight from the style.
    void UpdateGraphic();
    // Style size, less the localisation override outside English.
    void refreshFontSize();

    // The size rule on its own: `styleSize` in English, styleSize - 5 in the other languages.
    static float localizedFontSize(float styleSize);

protected:
    void awake() override;
    void onEnable() override;
    void start() override;

private:
    Label* findLabel();
};

} // namespace mindi
