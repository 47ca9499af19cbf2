/*
 * Reads the catalogue by scanning the text of the developer page. setUpSource builds the page
 * address, CheckGoogleStore downloads it, and ParsePage turns it into games before finishRead
 * completes the round. inProcess holds off a second read until then.
 */
#include "ads/MG_GooglePlayStore.h"

#include "config/GameData.h"
#include "config/GameSkins.h"

#include <cstring>

namespace mindi {

int MG_GooglePlayStore::ParsePage(const std::string& page, int limit, int iconSize, const std::string& baseStoreLink,
                                  MG_Data& data)
{
    const std::size_t coverLength = std::strlen(ImageCoverPattern);
    const std::size_t bundleLength = std::strlen(BundleIDPattern);
    std::size_t p = 0;
    int found = 0;
    for (int i = 0; i < limit; ++i) {
        if (p + 5 > page.size())
            break;
        // p is the place of the previous game's link, so the search for the next cover goes on
        // behind it.
        const std::size_t cover = page.find(ImageCoverPattern, p + 5);
        if (cover == std::string::npos)
            break;
        const std::size_t coverStart = cover + coverLength;
        const std::size_t coverEnd = page.find("=w", coverStart + 1);
        if (coverEnd == std::string::npos)
            break;
        const std::string coverAddress = page.substr(coverStart, coverEnd - coverStart);
        std::string icon = coverAddress.find("http") == std::string::npos ? "http:" : "";
        icon += coverAddress + "=w" + std::to_string(iconSize);

        // The first link after the cover is taken as belonging to it. If none follows, the scan
        // stops and the games found so far stay.
        const std::size_t bundle = page.find(BundleIDPattern, cover);
        if (bundle == std::string::npos)
            break;
        p = bundle;
        const std::size_t idStart = bundle + bundleLength;
        const std::size_t idEnd = page.find('"', idStart + 1);
        if (idEnd == std::string::npos)
            break;
        const std::string id = page.substr(idStart, idEnd - idStart);
        data.AddGame(id, icon, baseStoreLink + id);
        ++found;
    }
    return found;
}

void MG_GooglePlayStore::setUpSource()
{
    const GameData& config = GameSkinData::currentGameData();
    // An identifier set beforehand wins over the one in the game's configuration.
    if (DeveloperID.empty())
        DeveloperID = config.androidDeveloperID();
    PLATFORM = "google";
    const char* path = config.baseGoogleLink() == BaseGoogleLink::developer ? "/store/apps/developer?id="
                                                                             : "/store/apps/dev?id=";
    developerUrl = StoreHost + path + DeveloperID;
}

void MG_GooglePlayStore::CheckGoogleStore()
{
    if (inProcess) {
        log("CheckGoogleStore did not process");
        return;
    }
    inProcess = true;
    download(developerUrl, [this](bool ok, const std::string& page, const std::string&) {
        if (ok) {
            // Cleared only once a page has arrived, so a failed download leaves the cached games
            // in place.
            GamesData->ClearData();
            ParsePage(page, Limit, IconSize, BaseGooglePlayStoreLink(), *GamesData);
        } else {
            log("Can not connect to " + developerUrl);
        }
        // Reached on success and on failure alike, because finishRead is what resets inProcess.
        finishRead(ok);
    });
}

} // namespace mindi
