#include "ui/intro/RulesText.h"

#include "config/Csv.h"
#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "engine/AppContext.h"
#include "engine/Drawables.h"

#include <optional>

namespace mindi {

namespace {

std::optional<LanguageCode> languageOfHeading(std::string_view heading)
{
    static constexpr std::pair<std::string_view, LanguageCode> names[] = {
        {"English", LanguageCode::en}, {"French", LanguageCode::fr},  {"German", LanguageCode::de},
        {"Spanish", LanguageCode::es}, {"Italian", LanguageCode::it}, {"Portuguese", LanguageCode::pt},
    };
    for (auto& [name, code] : names)
        if (name == heading)
            return code;
    return std::nullopt;
}

std::string withLineBreaks(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct RulesTextSlot {
    RulesText text;
};

} // namespace

RulesText& RulesText::current()
{
    AppContext& ctx = AppContext::require();
    if (auto* slot = ctx.find<RulesTextSlot>())
        return slot->text;
    auto& slot = ctx.emplace<RulesTextSlot>();
    auto csv = ctx.assets().readText(TABLE_ASSET);
    if (!csv) {
        Game::Log(std::string(TABLE_ASSET) + ": " + csv.error(), LogType::Error);
        return slot.text;
    }
    slot.text = RulesText(csv.value(), TABLE_ASSET);
    for (const std::string& problem : slot.text.problems())
        Game::Log(problem, LogType::Warning);
    return slot.text;
}

RulesText::RulesText(std::string_view csvText, std::string_view source)
{
    const std::string file(source);
    CsvDocument doc = parseCsv(csvText);
    for (const CsvProblem& p : doc.problems)
        mProblems.push_back(file + ":" + std::to_string(p.line) + ": " + p.message);
    if (doc.rows.empty()) {
        mProblems.push_back(file + ": no heading row");
        return;
    }
    // Columns by their heading, so the table may list the languages in any order.
    const CsvRow& heading = doc.rows.front();
    std::vector<std::optional<LanguageCode>> columns;
    for (const std::string& h : heading.fields)
        columns.push_back(languageOfHeading(h));
    for (std::size_t r = 1; r < doc.rows.size(); ++r) {
        const CsvRow& row = doc.rows[r];
        const std::string where = file + ":" + std::to_string(row.line) + ": ";
        if (row.fields.empty() || row.fields[0].empty()) {
            mProblems.push_back(where + "row without a token");
            continue;
        }
        if (row.fields.size() > columns.size()) {
            mProblems.push_back(where + "more fields than the heading names");
            continue;
        }
        if (mTexts.count(row.fields[0])) {
            mProblems.push_back(where + "token " + row.fields[0] + " appears twice; the first row counts");
            continue;
        }
        auto& texts = mTexts[row.fields[0]];
        for (std::size_t c = 1; c < row.fields.size(); ++c)
            if (columns[c])
                texts[static_cast<std::size_t>(*columns[c])] = withLineBreaks(row.fields[c]);
    }
}

std::string RulesText::text(std::string_view token) const
{
    LocalizationTable* table = LocalizationTable::instance();
    return text(token, table ? table->CurrentLanguage() : LanguageCode::en);
}

std::string RulesText::text(std::string_view token, LanguageCode language) const
{
    auto it = mTexts.find(std::string(token));
    if (it == mTexts.end())
        return std::string(token);
    const std::string& own = it->second[static_cast<std::size_t>(language)];
    if (!own.empty())
        return own;
    const std::string& english = it->second[static_cast<std::size_t>(LanguageCode::en)];
    return english.empty() ? std::string(token) : english;
}

void RulesTextLabel::refresh()
{
    if (Label* l = node().get<Label>())
        l->setText(RulesText::current().text(token));
}

void RulesTextLabel::onEnable()
{
    ContextScope scope(context());
    if (!mSubscribed) {
        mLanguageToken = LocalizationTable::Init().LanguageChanged.add([this] { refresh(); });
        mSubscribed = true;
    }
    refresh();
}

void RulesTextLabel::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    if (LocalizationTable* table = LocalizationTable::instance())
        table->LanguageChanged.remove(mLanguageToken);
    mSubscribed = false;
}

} // namespace mindi
