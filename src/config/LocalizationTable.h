// The texts the player sees, in the current language. The table is assets/i18n/localization.csv:
// a heading row, then one row per token with the text in each language, a language's column
// being its code + 1 (English in the second column). "\n" inside a text stands for a line
// break. Only the current language's column is held in memory. One service per device,
// created on first use; the current language is kept in the preferences across restarts.
#pragma once

#include "config/LKeys.h"
#include "engine/Event.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace mindi {

class AppContext;

class LocalizationTable {
public:
    static constexpr const char* TABLE_ASSET = "i18n/localization.csv";
    static constexpr const char* SECTION = "localization";

    // Makes sure the current device has the service, and answers it.
    static LocalizationTable& Init();
    // Null when the current device has none yet (or no device is current).
    static LocalizationTable* instance();

    explicit LocalizationTable(AppContext& ctx);

    // Makes code current, reloads the map from its column, stores it and raises
    // LanguageChanged, also when code was already current.
    void SetLanguage(LanguageCode code);
    // The token's text; token + "_key_not_found" when the table has no such row.
    std::string GetText(std::string_view token);
    LanguageCode CurrentLanguage() const { return mCurrent; }

    Event<> LanguageChanged;

    // Rows in memory (tokens of the current language).
    std::size_t size() const { return mTexts.size(); }

private:
    void loadColumn();

    AppContext& mCtx;
    LanguageCode mCurrent = LanguageCode::en;
    bool mHaveTable = false;
    std::unordered_map<std::string, std::string> mTexts;
};

} // namespace mindi
