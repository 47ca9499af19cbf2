/*
 * Holds one language's column of the CSV table in a map and answers tokens from it. The
 * constructor and SetLanguage both set mCurrent first and then call loadColumn, which reads the
 * whole file again and replaces the map. GetText looks only in that map and answers a visible
 * placeholder for a token it lacks.
 */
#include "config/LocalizationTable.h"

#include "config/Csv.h"
#include "config/Game.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"

namespace mindi {

namespace {

// Column 0 is the token, then one column per language. Rows shorter than this are skipped, which
// keeps the lookup by column within the row.
constexpr std::size_t TABLE_COLUMNS = 1 + LANGUAGE_COUNT;

} // namespace

LocalizationTable& LocalizationTable::Init()
{
    AppContext& ctx = AppContext::require();
    if (auto* existing = ctx.find<LocalizationTable>())
        return *existing;
    return ctx.emplace<LocalizationTable>(ctx);
}

LocalizationTable* LocalizationTable::instance()
{
    AppContext* ctx = AppContext::current();
    return ctx ? ctx->find<LocalizationTable>() : nullptr;
}

LocalizationTable::LocalizationTable(AppContext& ctx) : mCtx(ctx)
{
    // PlayerPreference works on whichever device is current, so the scope ties its reads and
    // writes to this table's own device.
    ContextScope scope(mCtx);
    mCurrent = PlayerPreference::localizationLanguage();
    loadColumn();
    // Stored text that names no language was read as English above; writing the result back
    // replaces it with a valid name.
    PlayerPreference::setLocalizationLanguage(mCurrent);
}

void LocalizationTable::SetLanguage(LanguageCode code)
{
    ContextScope scope(mCtx);
    mCurrent = code;
    loadColumn();
    PlayerPreference::setLocalizationLanguage(code);
    // Raised last, so a handler that calls GetText already gets the new language.
    LanguageChanged.raise();
}

std::string LocalizationTable::GetText(std::string_view token)
{
    const std::string key(token);
    if (!mHaveTable) {
        Game::Log(std::string("localisation: no table loaded; \"") + key + "\" has no text", LogType::Warning);
        return key + "_key_not_found";
    }
    if (auto it = mTexts.find(key); it != mTexts.end())
        return it->second;
    Game::Log("localisation: key \"" + key + "\" not found in section \"" + SECTION + "\"", LogType::Warning);
    return key + "_key_not_found";
}

void LocalizationTable::loadColumn()
{
    // Filled aside and moved in at the end. When the file cannot be read, the empty map still
    // replaces the old one, so no text of the former language lingers.
    std::unordered_map<std::string, std::string> texts;
    auto text = mCtx.assets().readText(TABLE_ASSET);
    if (!text) {
        Game::Log("localisation: " + text.error() + "; every text will read as missing", LogType::Warning);
        mHaveTable = false;
        mTexts = std::move(texts);
        return;
    }
    const std::string file = TABLE_ASSET;
    // A code of 0 reads column 1, because column 0 holds the token.
    const std::size_t column = static_cast<std::size_t>(mCurrent) + 1;
    CsvDocument doc = parseCsv(*text);
    for (const CsvProblem& p : doc.problems)
        Game::Log(file + ":" + std::to_string(p.line) + ": " + p.message + "; row skipped", LogType::Error);
    bool heading = true;
    for (const CsvRow& row : doc.rows) {
        if (heading) {
            heading = false;
            if (row.fields.size() < TABLE_COLUMNS)
                Game::Log(file + ":" + std::to_string(row.line) + ": the heading row has " +
                              std::to_string(row.fields.size()) + " columns, expected " + std::to_string(TABLE_COLUMNS),
                          LogType::Warning);
            continue;
        }
        const std::string where = file + ":" + std::to_string(row.line) + ": ";
        if (row.fields.size() < TABLE_COLUMNS) {
            Game::Log(where + "row has " + std::to_string(row.fields.size()) + " columns, expected " +
                          std::to_string(TABLE_COLUMNS) + "; row skipped",
                      LogType::Error);
            continue;
        }
        std::string token = trimBlanks(row.fields[0]);
        if (token.empty()) {
            Game::Log(where + "row without a token; row skipped", LogType::Warning);
            continue;
        }
        std::string value = withLineBreaks(row.fields[column]);
        // An empty text is still stored, so GetText answers "" for it and not the placeholder.
        if (value.empty())
            Game::Log(where + "\"" + token + "\" has no " + std::string(languageCodeName(mCurrent)) + " text",
                      LogType::Warning);
        // When a token occurs twice, the later row wins.
        texts.insert_or_assign(std::move(token), std::move(value));
    }
    mHaveTable = true;
    mTexts = std::move(texts);
}

} // namespace mindi
