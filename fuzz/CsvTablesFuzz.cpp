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

#include <unordered_map>
#include <utility>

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

std::string plainLineBreaks(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\r' && i + 1 < field.size() && field[i + 1] == '\n')
            continue;
        out += field[i];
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

    // A quoted field reads CRLF as a plain line break, so a field holding CR LF (from CR CR LF
    // in the text) comes back with LF there; everything else comes back as it was.
    CsvDocument again = parseCsv(quoted(doc.rows));
    FUZZ_CHECK(again.problems.empty());
    FUZZ_CHECK(again.rows.size() == doc.rows.size());
    for (std::size_t i = 0; i < doc.rows.size(); ++i) {
        FUZZ_CHECK(again.rows[i].fields.size() == doc.rows[i].fields.size());
        for (std::size_t f = 0; f < doc.rows[i].fields.size(); ++f)
            FUZZ_CHECK(again.rows[i].fields[f] == plainLineBreaks(doc.rows[i].fields[f]));
    }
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
    // Every usable row is found with its text in that language (a later row of the same token
    // wins); the heading row is not a text.
    std::unordered_map<std::string, std::string> expected;
    bool heading = true;
    for (const CsvRow& row : doc.rows) {
        if (std::exchange(heading, false))
            continue;
        const std::string token = trimBlanks(row.fields[0]);
        if (row.fields.size() > static_cast<std::size_t>(LANGUAGE_COUNT) && !token.empty())
            expected.insert_or_assign(token, withLineBreaks(row.fields[static_cast<std::size_t>(language) + 1]));
    }
    FUZZ_CHECK(table.size() == expected.size());
    for (const auto& [token, text] : expected)
        FUZZ_CHECK(table.GetText(token) == text);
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
