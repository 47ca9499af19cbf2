// The catalogue read from the Android store's developer page: the page is scanned for the
// cover picture and the application link of each game, in page order.
#pragma once

#include "ads/MG_MoreGames.h"

namespace mindi {

class MG_GooglePlayStore : public MG_MoreGames {
public:
    static constexpr const char* ImageCoverPattern = "data-cover-small=\"";
    static constexpr const char* BundleIDPattern = "<a class=\"title\" href=\"/store/apps/details?id=";
    static constexpr const char* DEFAULT_STORE_HOST = "https://play.google.com";
    static constexpr const char* DETAILS_PATH = "/store/apps/details?id=";

    // The store's web address; tests point it at a loopback server.
    std::string StoreHost = DEFAULT_STORE_HOST;

    // The store's app page of a game.
    std::string BaseGooglePlayStoreLink() const { return StoreHost + DETAILS_PATH; }

    // Adds up to `limit` games found in the page; answers how many.
    static int ParsePage(const std::string& page, int limit, int iconSize, const std::string& baseStoreLink,
                         MG_Data& data);

    void CheckGoogleStore();

protected:
    void setUpSource() override;
    void readSource() override { CheckGoogleStore(); }
};

} // namespace mindi
