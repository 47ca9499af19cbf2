// The catalogue read from Apple's public app lookup service: the developer's software, the
// first result being the developer's own entry.
#pragma once

#include "ads/MG_MoreGames.h"

namespace mindi {

class MG_Itunes : public MG_MoreGames {
public:
    static constexpr const char* DEFAULT_LOOKUP_HOST = "https://itunes.apple.com";

    std::string LookupHost = DEFAULT_LOOKUP_HOST;

    // Replaces the data by the answer's games; false (and no games) when the answer is not a
    // lookup answer.
    static bool ParseLookup(const std::string& answer, int iconSize, MG_Data& data);

    void CheckItunes();

protected:
    void setUpSource() override;
    void readSource() override { CheckItunes(); }
};

} // namespace mindi
