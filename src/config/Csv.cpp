/*
 * Reads the text in a single forward scan, with a position and a line number that must move
 * together. run() takes one row at a time from readRow(), which hands fields that open with a
 * quote to readQuoted(). A failed row is recorded and the scan goes back to its start to skip one
 * physical line. The two helpers at the end work on single fields and are not applied by the
 * parser.
 */
#include "config/Csv.h"

namespace mindi {

namespace {

class CsvParser {
public:
    // Only a view is kept, so the text must outlive the parser; the fields it produces are copies.
    explicit CsvParser(std::string_view text) : mText(text)
    {
        if (mText.substr(0, 3) == "\xEF\xBB\xBF")
            mPos = 3;
    }

    CsvDocument run()
    {
        while (mPos < mText.size()) {
            const std::size_t rowStart = mPos;
            const int rowLine = mLine;
            CsvRow row{rowLine, {}};
            std::string problem;
            if (!readRow(row.fields, problem)) {
                mDoc.problems.push_back({rowLine, problem});
                // Resume on the line after the row's first one: an unterminated quote would
                // otherwise swallow the rest of the file.
                mPos = rowStart;
                mLine = rowLine;
                skipLine();
                continue;
            }
            // A line holding just an empty quoted field also counts as blank, while a lone comma
            // makes two empty fields and is kept.
            const bool blank = row.fields.size() == 1 && row.fields[0].empty();
            if (!blank)
                mDoc.rows.push_back(std::move(row));
        }
        // Moves the result out, so a parser is good for one run.
        return std::move(mDoc);
    }

private:
    bool atLineEnd() const
    {
        // A carriage return without a line feed after it is ordinary text, not a line end.
        return mPos >= mText.size() || mText[mPos] == '\n' ||
               (mText[mPos] == '\r' && mPos + 1 < mText.size() && mText[mPos + 1] == '\n');
    }

    void consumeLineEnd()
    {
        if (mPos < mText.size() && mText[mPos] == '\r')
            ++mPos;
        if (mPos < mText.size() && mText[mPos] == '\n') {
            ++mPos;
            ++mLine;
        }
    }

    void skipLine()
    {
        while (mPos < mText.size() && mText[mPos] != '\n')
            ++mPos;
        if (mPos < mText.size()) {
            ++mPos;
            ++mLine;
        }
    }

    // On failure `fields` may already hold the fields read so far; the caller discards the row.
    bool readRow(std::vector<std::string>& fields, std::string& problem)
    {
        for (;;) {
            std::string field;
            if (mPos < mText.size() && mText[mPos] == '"') {
                if (!readQuoted(field, problem))
                    return false;
            } else {
                while (mPos < mText.size() && mText[mPos] != ',' && !atLineEnd())
                    field += mText[mPos++];
            }
            fields.push_back(std::move(field));
            if (mPos < mText.size() && mText[mPos] == ',') {
                // Going round again after a comma gives a trailing one its empty field: "a," at
                // the end of the text reads as two fields.
                ++mPos;
                continue;
            }
            consumeLineEnd();
            return true;
        }
    }

    bool readQuoted(std::string& field, std::string& problem)
    {
        ++mPos; // opening quote
        for (;;) {
            if (mPos >= mText.size()) {
                problem = "a quoted field is not closed";
                return false;
            }
            const char c = mText[mPos];
            if (c == '"') {
                // Tested before treating the quote as closing: "a""b" reads as a"b.
                if (mPos + 1 < mText.size() && mText[mPos + 1] == '"') {
                    field += '"';
                    mPos += 2;
                    continue;
                }
                ++mPos;
                // Only a comma, a line end or the end of the text may follow, which is what
                // readRow() relies on when it goes on from here.
                if (mPos < mText.size() && mText[mPos] != ',' && !atLineEnd()) {
                    problem = "unexpected text after a closing quote";
                    return false;
                }
                return true;
            }
            if (c == '\r' && mPos + 1 < mText.size() && mText[mPos + 1] == '\n') {
                // Drops just the carriage return; the next pass adds the line feed and counts the
                // line.
                ++mPos; // CRLF inside a field reads as a plain line break
                continue;
            }
            // Breaks inside a field count too, so later rows report their true line.
            if (c == '\n')
                ++mLine;
            field += c;
            ++mPos;
        }
    }

    std::string_view mText;
    std::size_t mPos = 0;
    int mLine = 1;
    CsvDocument mDoc;
};

} // namespace

CsvDocument parseCsv(std::string_view text) { return CsvParser(text).run(); }

std::string trimBlanks(std::string_view field)
{
    const auto first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // Cannot fail here, since a character other than a blank or tab was found above.
    const auto last = field.find_last_not_of(" \t");
    return std::string(field.substr(first, last - first + 1));
}

std::string withLineBreaks(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash before anything else, or at the very end, stays as it is. There is no escape
        // for the pair: two backslashes and an n give one backslash and a line break.
        if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace mindi
