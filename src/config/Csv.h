// A small reader of comma-separated text in the RFC 4180 form: fields may be quoted, a quoted
// field may hold commas, doubled quotes and line breaks; lines end in LF or CRLF; a UTF-8 byte
// order mark at the start is skipped. A malformed row is reported with its line and left out,
// and reading goes on with the line after it, so one bad row costs only itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mindi {

struct CsvRow {
    int line = 0; // where the row starts, from 1
    std::vector<std::string> fields;
};

struct CsvProblem {
    int line = 0;
    std::string message;
};

struct CsvDocument {
    std::vector<CsvRow> rows; // blank lines are not rows
    std::vector<CsvProblem> problems;
};

CsvDocument parseCsv(std::string_view text);

// A field without the blanks and tabs around it (tokens of the text tables).
std::string trimBlanks(std::string_view field);
// The text tables write a line break as the two characters \n.
std::string withLineBreaks(std::string_view field);

} // namespace mindi
