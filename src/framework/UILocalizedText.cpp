/*
 * Fills a label with the message for its key, together with a font and size, at each enable and
 * again at each language event until the disable. The event handler captures `this`, so the
 * subscription made in onEnable has to be dropped in onDisable.
 */
#include "framework/UILocalizedText.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "framework/UIText.h"

namespace mindi {

void UILocalizedText::awake()
{
    if (!textLabel)
        textLabel = node().get<Label>();
    if (!uiText)
        uiText = node().get<UIText>();
}

void UILocalizedText::onEnable()
{
    mTable = &LocalizationTable::Init();
    mToken = mTable->LanguageChanged.add([this] { OnLanguageChange(); });
    OnLanguageChange();
}

void UILocalizedText::onDisable()
{
    // The token is only meaningful to the table that issued it, so the two are cleared together.
    if (mTable)
        mTable->LanguageChanged.remove(mToken);
    mTable = nullptr;
    mToken = 0;
}

void UILocalizedText::OnLanguageChange()
{
    if (!textLabel)
        textLabel = node().get<Label>();
    if (!textLabel)
        return;
    if (!uiText)
        uiText = node().get<UIText>();
    const TextStyleEntry* entry = uiText && uiText->style ? uiText->style->currentStyle() : nullptr;
    // An overriding text keeps its own wording and font, while the size below still follows the
    // style entry.
    if (!uiText || !uiText->overrideLocalization) {
        textLabel->setText(Game::GetLocTxt(key));
        if (entry && !entry->uiFontAsset.empty())
            textLabel->setFont(entry->uiFontAsset);
    }
    if (entry)
        textLabel->setFontSize(UIText::localizedFontSize(entry->fontSize));
}

} // namespace mindi
