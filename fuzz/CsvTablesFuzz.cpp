// The CSV reader under the two text tables: the localisation table (read through the real
// service from an asset folder, in a language the input picks) and the rules table. Besides not
// crashing, the reader must be faithful: rows written back in quoted form read as the same
// rows again, with nothing reported.
#include "FuzzSupport.h"

#include "config/Csv.h"
#include "config/LocalizationTable.h"
#include "engine/AppContext.h"
#include "engine/Log.h"
#include "ui/RulesBook.h"

using namespace mindi;

namespace {

std::string quoted(const std::vector<CsvRow>& rows)
{
    std::string out;
    for (const CsvRow& row : rows) {
        for (std::size_t i = 0; i < row.fields.size(); ++i) {
            if (i > 0)
                out += ',';
            out += '"';
            for (char c : row.fields[i]) {
                if (c == '"')
                    out += '"';
                out += c;
            }
            out += '"';
        }
        out += '\n';
    }
    return out;
}

void checkReader(const CsvDocument& doc)
{
    int line = 0;
    for (const CsvRow& row : doc.rows) {
        FUZZ_CHECK(row.line > line);
        line = row.line;
        FUZZ_CHECK(!row.fields.empty());
        FUZZ_CHECK(!(row.fields.size() == 1 && row.fields[0].empty()));
    }
    for (const CsvProblem& p : doc.problems)
        FUZZ_CHECK(p.line >= 1 && !p.message.empty());

    CsvDocument again = parseCsv(quoted(doc.rows));
    FUZZ_CHECK(again.problems.empty());
    FUZZ_CHECK(again.rows.size() == doc.rows.size());
    for (std::size_t i = 0; i < doc.rows.size(); ++i)
        FUZZ_CHECK(again.rows[i].fields == doc.rows[i].fields);
}

void checkRulesBook(std::string_view text, const CsvDocument& doc)
{
    RulesBook book(text, "rules.csv");
    for (const CsvRow& row : doc.rows) {
        const std::string token = trimBlanks(row.fields[0]);
        for (int l = 0; l < LANGUAGE_COUNT; ++l)
            (void)book.text(token, static_cast<LanguageCode>(l));
    }
}

// One device for the whole run, as in the game: each input replaces the table's file and
// the service reads it again, in one language chosen by the input.
void checkLocalisation(const fuzz::Scratch& scratch, std::string_view text, const CsvDocument& doc)
{
    static AppContext* ctx = [&] {
        AppOptions options = AppOptions::manual();
        options.assetRoots = {scratch.dir()};
        return new AppContext(options);
    }();
    scratch.write(LocalizationTable::TABLE_ASSET, text);
    ContextScope scope(*ctx);
    LocalizationTable& table = LocalizationTable::Init();
    const int language = text.empty() ? 0 : static_cast<unsigned char>(text.back()) % LANGUAGE_COUNT;
    const auto code = static_cast<LanguageCode>(language);
    table.SetLanguage(code);
    FUZZ_CHECK(table.CurrentLanguage() == code);
    // Every usable row is found; the heading row is not a text.
    bool heading = true;
    for (const CsvRow& row : doc.rows) {
        if (std::exchange(heading, false))
            continue;
        const std::string token = trimBlanks(row.fields[0]);
        if (row.fields.size() > static_cast<std::size_t>(LANGUAGE_COUNT) && !token.empty())
            FUZZ_CHECK(table.GetText(token) != token + "_key_not_found" ||
                       withLineBreaks(row.fields[static_cast<std::size_t>(language) + 1]) == token + "_key_not_found");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::Scratch scratch;
    Log::setEnabled(false);
    const std::string_view text = fuzz::asText(data, size);
    const CsvDocument doc = parseCsv(text);
    checkReader(doc);
    checkRulesBook(text, doc);
    checkLocalisation(scratch, text, doc);
    return 0;
}
