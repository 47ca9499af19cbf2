// The optional settings file of the more-games catalogue: the wanted order of the games, the
// badge of the more-games button and the game whose icon decorates that button. The file is
// plain text in lines; a line starting with "//" is a heading, and a heading naming "sort",
// "badge" or "button" says what the lines after it mean.
#pragma once

#include <string>
#include <vector>

namespace mindi {

class MG_AdditionSettings {
public:
    // Where the file is read from; empty: no file, only the text stored from an earlier read.
    std::string URL;
    std::vector<std::string> SortedList;
    // Kept for the settings event; this file format never fills it.
    std::vector<std::string> BubbleList;
    bool ShowBadge = false;
    std::string ButtonIconID;

    // The preference that keeps the last text read.
    static constexpr const char* PREFERENCE_KEY = "MG_ASettings";

    // Replaces every value by what the text says (missing parts read as empty or false).
    void Parse(const std::string& text);
};

} // namespace mindi
