/*
 * Loads a table of texts from CSV and answers lookups by token and language. Both constructors end
 * in read, which turns each usable row into an entry of mTexts and passes what is wrong with the
 * others to report. Lookups only read that map and choose the language at the time of the call, so
 * a language change needs no reload.
 */
#include "ui/RulesBook.h"

#include "config/Csv.h"
#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/AppContext.h"

#include <memory>

namespace mindi {

namespace {

// The token comes first, so language i is read from field i + 1. Fields beyond this count are
// ignored.
constexpr std::size_t TABLE_COLUMNS = 1 + LANGUAGE_COUNT;

// Kept by the device, like the other services.
struct RulesBookSlot {
    std::unique_ptr<RulesBook> book;
};

} // namespace

RulesBook& RulesBook::current()
{
    AppContext& ctx = AppContext::require();
    auto& slot = ctx.getOrCreate<RulesBookSlot>();
    // The slot starts out empty; the book needs the context to read its asset, so it is made here
    // on the first call and kept for later ones.
    if (!slot.book)
        slot.book = std::make_unique<RulesBook>(ctx);
    return *slot.book;
}

RulesBook::RulesBook(AppContext& ctx)
{
    auto text = ctx.assets().readText(TABLE_ASSET);
    if (!text) {
        // The book stays usable without its file: mTexts is empty and text() returns each token as
        // given.
        report(std::string(TABLE_ASSET) + ": " + text.error() + "; the rules show their tokens");
        return;
    }
    read(*text, TABLE_ASSET);
}

RulesBook::RulesBook(std::string_view csvText, std::string_view source) { read(csvText, std::string(source)); }

void RulesBook::report(std::string message)
{
    Game::Log(message, LogType::Error);
    mProblems.push_back(std::move(message));
}

void RulesBook::read(std::string_view csvText, const std::string& source)
{
    CsvDocument doc = parseCsv(csvText);
    for (const CsvProblem& p : doc.problems)
        report(source + ":" + std::to_string(p.line) + ": " + p.message + "; row skipped");
    bool heading = true;
    for (const CsvRow& row : doc.rows) {
        const std::string where = source + ":" + std::to_string(row.line) + ": ";
        // Only the heading's width is looked at. A short heading is reported, but the rows below
        // it are still read, each judged by its own width.
        if (heading) {
            heading = false;
            if (row.fields.size() < TABLE_COLUMNS)
                report(where + "the heading row has " + std::to_string(row.fields.size()) + " columns, expected " +
                       std::to_string(TABLE_COLUMNS));
            continue;
        }
        if (row.fields.size() < TABLE_COLUMNS) {
            report(where + "row has " + std::to_string(row.fields.size()) + " columns, expected " +
                   std::to_string(TABLE_COLUMNS) + "; row skipped");
            continue;
        }
        std::string token = trimBlanks(row.fields[0]);
        if (token.empty()) {
            report(where + "row without a token; row skipped");
            continue;
        }
        if (mTexts.count(token)) {
            report(where + "\"" + token + "\" appears twice; the later row is skipped");
            continue;
        }
        std::array<std::string, LANGUAGE_COUNT> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = withLineBreaks(row.fields[i + 1]);
        // English is required because text() falls back to texts[0] without looking whether it is
        // empty.
        if (texts[0].empty()) {
            report(where + "\"" + token + "\" has no English text; row skipped");
            continue;
        }
        mTexts.emplace(std::move(token), std::move(texts));
    }
}

std::string RulesBook::text(std::string_view token) const
{
    LocalizationTable* table = LocalizationTable::instance();
    return text(token, table ? table->CurrentLanguage() : LanguageCode::en);
}

std::string RulesBook::text(std::string_view token, LanguageCode language) const
{
    auto it = mTexts.find(std::string(token));
    if (it == mTexts.end())
        return std::string(token);
    const int index = static_cast<int>(language);
    const auto& texts = it->second;
    // The range is tested before the array is indexed, so a language value outside the table also
    // ends in English.
    if (index < 0 || index >= LANGUAGE_COUNT || texts[static_cast<std::size_t>(index)].empty())
        return texts[0];
    return texts[static_cast<std::size_t>(index)];
}

} // namespace mindi
