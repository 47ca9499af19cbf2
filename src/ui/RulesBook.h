// The long texts of the rules and how-to-play windows. They live in their own table,
// i18n/rules/rules.csv, laid out like the main localisation table: a heading row, then a row
// per token with the text in English, French, German, Spanish, Italian and Portuguese; "\n"
// in a text stands for a line break. The current language is the localisation service's.
// A text missing in a language reads in English; a token the table lacks reads as itself.
// Rows that cannot be used are reported with the file and line and left out.
#pragma once

#include "config/LKeys.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mindi {

class AppContext;

class RulesBook {
public:
    static constexpr const char* TABLE_ASSET = "i18n/rules/rules.csv";

    // The current device's book, read on first use.
    static RulesBook& current();

    explicit RulesBook(AppContext& ctx);
    // Reads the table from text; `source` names it in reports.
    RulesBook(std::string_view csvText, std::string_view source);

    // The token's text in the current language.
    std::string text(std::string_view token) const;
    std::string text(std::string_view token, LanguageCode language) const;
    bool has(std::string_view token) const { return mTexts.count(std::string(token)) != 0; }
    std::size_t size() const { return mTexts.size(); }

    // "file:line: what" for every row left out and for a missing or unreadable file.
    const std::vector<std::string>& problems() const { return mProblems; }

private:
    void read(std::string_view csvText, const std::string& source);
    void report(std::string message);

    std::unordered_map<std::string, std::array<std::string, LANGUAGE_COUNT>> mTexts;
    std::vector<std::string> mProblems;
};

} // namespace mindi
