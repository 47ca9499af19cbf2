/*
 * Feeds literal CSV text to parseCsv and compares the rows, their starting lines and the reported
 * problems with tables of expected values. Well-formed text must leave the problem list empty,
 * while a malformed row must give one problem and leave its neighbours readable. fieldsOf drops
 * the line numbers so that a whole document can be compared in one step.
 */
#include "config/Csv.h"

#include <gtest/gtest.h>

using namespace mindi;

namespace {
using Rows = std::vector<std::vector<std::string>>;

Rows fieldsOf(const CsvDocument& doc)
{
    Rows out;
    for (auto& r : doc.rows)
        out.push_back(r.fields);
    return out;
}
} // namespace

TEST(Csv, ReadsTheRfc4180Forms)
{
    struct Case {
        const char* what;
        std::string text;
        Rows rows;
    };
    // A CRLF inside quotes is expected back as a bare line feed. An empty line gives no row, but
    // "K,," still gives three fields, two of them empty.
    const Case cases[] = {
        {"plain", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"no final line break", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"CRLF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"byte order mark", "\xEF\xBB\xBFToken,x\n", {{"Token", "x"}}},
        {"quoted comma", "K,\"one, two\",z\n", {{"K", "one, two", "z"}}},
        {"doubled quote", "K,\"say \"\"hi\"\"\"\n", {{"K", "say \"hi\""}}},
        {"line break inside quotes", "K,\"a\r\nb\"\nL,c\n", {{"K", "a\nb"}, {"L", "c"}}},
        {"empty fields", "K,,\n", {{"K", "", ""}}},
        {"empty quoted", "K,\"\"\n", {{"K", ""}}},
        {"blank lines are no rows", "a\n\n\r\nb\n", {{"a"}, {"b"}}},
        {"stray quote inside a plain field", "K,ab\"c\n", {{"K", "ab\"c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CsvDocument doc = parseCsv(c.text);
        EXPECT_TRUE(doc.problems.empty());
        EXPECT_EQ(fieldsOf(doc), c.rows);
    }
}

TEST(Csv, RowsKnowTheLineTheyStartOn)
{
    CsvDocument doc = parseCsv("h\n\"multi\nline\",x\nnext\n");
    ASSERT_EQ(doc.rows.size(), 3u);
    EXPECT_EQ(doc.rows[0].line, 1);
    EXPECT_EQ(doc.rows[1].line, 2);
    EXPECT_EQ(doc.rows[2].line, 4);
}

TEST(Csv, AMalformedRowIsReportedAndOnlyItIsLost)
{
    struct Case {
        const char* what;
        std::string text;
        int badLine;
        const char* message;
        Rows rows;
    };
    const Case cases[] = {
        {"unterminated quote",
         "h\nK,\"never closed\nL,fine\nM,too\n",
         2,
         "not closed",
         {{"h"}, {"L", "fine"}, {"M", "too"}}},
        {"text after closing quote", "h\nK,\"a\"b\nL,fine\n", 2, "after a closing quote", {{"h"}, {"L", "fine"}}},
        {"unterminated on the last line", "h\nK,\"x", 2, "not closed", {{"h"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CsvDocument doc = parseCsv(c.text);
        ASSERT_EQ(doc.problems.size(), 1u);
        EXPECT_EQ(doc.problems[0].line, c.badLine);
        EXPECT_NE(doc.problems[0].message.find(c.message), std::string::npos) << doc.problems[0].message;
        EXPECT_EQ(fieldsOf(doc), c.rows);
        if (doc.rows.size() > 1) {
            EXPECT_EQ(doc.rows[1].line, c.badLine + 1);
        }
    }
}
