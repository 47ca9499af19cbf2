// The catalogue read from the maker's own game list, a JSON file on its web server:
// {"games":[{"bundleid":..., "icon":..., "path":...}, ...]}. An icon given as a relative
// address lies beside the list.
#pragma once

#include "ads/MG_MoreGames.h"

namespace mindi {

class MG_OwnServer : public MG_MoreGames {
public:
    // Replaces the data by the list's games; false (and no games) when the text is not such a
    // list.
    static bool ParseList(const std::string& list, const std::string& listUrl, MG_Data& data);
    // An icon address as the list gives it, made absolute against the list's folder.
    static std::string resolveIcon(const std::string& icon, const std::string& listUrl);

    void CheckOwnServer();

protected:
    void setUpSource() override;
    void readSource() override { CheckOwnServer(); }
};

} // namespace mindi
