/*
 * Reads the settings text into the fields, line by line. Parse first resets what an earlier text
 * set, then looks for headings; other lines count only through the heading above them.
 */
#include "ads/MG_AdditionSettings.h"

namespace mindi {

namespace {

bool isHeading(const std::string& line) { return line.rfind("//", 0) == 0; }

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string::size_type start = 0;
    // The <= lets a text ending in a newline give one last empty line: "a\n" yields "a" and "". An
    // empty text yields one empty line.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

void MG_AdditionSettings::Parse(const std::string& text)
{
    SortedList.clear();
    BubbleList.clear();
    ShowBadge = false;
    ButtonIconID.clear();
    const std::vector<std::string> all = lines(text);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& line = all[i];
        if (!isHeading(line))
            continue;
        // The line after a badge or button heading is its value, unless it is a heading itself.
        const bool hasValue = i + 1 < all.size() && !isHeading(all[i + 1]);
        // The words are tried in this order, so a heading naming both "sort" and "badge" counts as
        // a sort heading.
        if (line.find("sort") != std::string::npos) {
            // The list runs to the next heading, blank lines skipped; a second sort heading adds
            // to it.
            for (std::size_t j = i + 1; j < all.size() && !isHeading(all[j]); ++j)
                if (!all[j].empty())
                    SortedList.push_back(all[j]);
        } else if (line.find("badge") != std::string::npos) {
            if (hasValue)
                ShowBadge = all[i + 1].find("show") != std::string::npos;
        } else if (line.find("button") != std::string::npos) {
            if (hasValue)
                ButtonIconID = all[i + 1];
        }
    }
}

} // namespace mindi
