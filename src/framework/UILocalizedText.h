// A label that shows the text of one message key in the current language and follows every
// language change while it is active. A hidden label is not touched by a change; it catches
// up when it is shown again.
#pragma once

#include "config/LKeys.h"
#include "engine/Drawables.h"
#include "engine/Event.h"

namespace mindi {

class UIText;
class LocalizationTable;

class UILocalizedText : public Component {
public:
    UILocalizedText() = default;
    explicit UILocalizedText(LKeys k) : key(k) {}

    LKeys key = LKeys::TITLE;
    Label* textLabel = nullptr;
    UIText* uiText = nullptr;

    // Text and font from the table (unless the text overrides localisation), size by the
    // language rule.
    void OnLanguageChange();

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    LocalizationTable* mTable = nullptr;
    EventToken mToken = 0;
};

} // namespace mindi
