// The long texts of the menu's rules and how-to-play windows and the names of the two game
// modes, read from i18n/rules/rules.csv: a heading row (Token, then one column per language,
// named English, French, German, Spanish, Italian, Portuguese in any order) and one row per
// token. "\n" in a text is a line break. A text missing in the current language reads in
// English, a token the table lacks reads as itself. Rows that cannot be used are reported
// (file and line) and left out. RulesTextLabel shows one of these texts on a label and follows
// the language.
#pragma once

#include "config/LKeys.h"
#include "engine/Event.h"
#include "engine/Node.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mindi {

class RulesText {
public:
    static constexpr const char* TABLE_ASSET = "i18n/rules/rules.csv";

    // The current device's texts, read on first use.
    static RulesText& current();

    RulesText() = default;
    RulesText(std::string_view csvText, std::string_view source);

    // The token's text in the localisation service's current language.
    std::string text(std::string_view token) const;
    std::string text(std::string_view token, LanguageCode language) const;
    std::size_t size() const { return mTexts.size(); }
    const std::vector<std::string>& problems() const { return mProblems; }

private:
    std::unordered_map<std::string, std::array<std::string, LANGUAGE_COUNT>> mTexts;
    std::vector<std::string> mProblems;
};

// A label that shows one text of the rules table and follows every language change while it
// is active.
class RulesTextLabel : public Component {
public:
    explicit RulesTextLabel(std::string textToken = {}) : token(std::move(textToken)) {}
    std::string token;
    void refresh();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    EventToken mLanguageToken = 0;
    bool mSubscribed = false;
};

} // namespace mindi
