/*
 * Pushes the current skin's text style entry into the node's Label. UpdateGraphic applies the
 * whole look in start, and earlier in awake through UpdateUI when style editing is on; onEnable
 * redoes just the size. Both paths share findLabel, which looks the label up until one is found
 * and then keeps the pointer.
 */
#include "framework/UIText.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"

namespace mindi {

bool UIFramework::styleEditingEnabled() { return Game::state().modifyUIWhilePlaying; }

float UIText::localizedFontSize(float styleSize)
{
    bool english = LocalizationTable::Init().CurrentLanguage() == LanguageCode::en;
    // An entry of 28 gives 28 in English and 28 - 5 = 23 elsewhere.
    return english ? styleSize : styleSize - LOCALIZATIONSCALEOVERRIDE;
}

Label* UIText::findLabel()
{
    if (!label)
        label = node().get<Label>();
    return label;
}

void UIText::awake()
{
    findLabel();
    UpdateUI();
}

void UIText::onEnable() { refreshFontSize(); }

void UIText::start() { UpdateGraphic(); }

void UIText::UpdateUI()
{
    if (styleEditingEnabled())
        UpdateGraphic();
}

void UIText::UpdateGraphic()
{
    if (!style) {
        Game::Log("Style asset is not assigned to " + node().name(), LogType::Error);
        return;
    }
    const TextStyleEntry* entry = style->currentStyle();
    Label* l = findLabel();
    if (!entry || !l)
        return;
    l->setAutoShrink(false);
    l->setColor(entry->normalColor);
    // An entry without a font leaves the label's present one in place.
    if (!entry->uiFontAsset.empty())
        l->setFont(entry->uiFontAsset);
    l->setBold(entry->fontStyle == FontStyle::Bold || entry->fontStyle == FontStyle::BoldAndItalic);
    refreshFontSize();
}

void UIText::refreshFontSize()
{
    const TextStyleEntry* entry = style ? style->currentStyle() : nullptr;
    Label* l = findLabel();
    if (!entry || !l)
        return;
    l->setFontSize(localizedFontSize(entry->fontSize));
}

} // namespace mindi
