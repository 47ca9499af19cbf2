/*
 * Turns the maker's JSON game list into catalogue entries. The base class calls in through
 * readSource, the list is downloaded from developerUrl, and ParseList fills GamesData before
 * finishRead hands the outcome back to the steps shared by the sources. setUpSource has to run
 * first, since it supplies that address.
 */
#include "ads/MG_OwnServer.h"

#include <nlohmann/json.hpp>

namespace mindi {

namespace {

using nlohmann::json;

std::string stringMember(const json& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string MG_OwnServer::resolveIcon(const std::string& icon, const std::string& listUrl)
{
    // With a list at "x/games/list.json", the icon "a.png" becomes "x/games/a.png".
    if (icon.empty() || icon.find("http") != std::string::npos)
        return icon;
    const std::size_t slash = listUrl.rfind('/');
    if (slash == std::string::npos)
        return icon;
    return listUrl.substr(0, slash) + "/" + icon;
}

bool MG_OwnServer::ParseList(const std::string& list, const std::string& listUrl, MG_Data& data)
{
    // Clearing comes before parsing, so a rejected text leaves no games from an earlier read.
    data.ClearData();
    // With exceptions turned off, malformed text yields a discarded value, which fails the object
    // test below.
    const json j = json::parse(list, nullptr, false);
    if (!j.is_object())
        return false;
    auto games = j.find("games");
    if (games == j.end() || !games->is_array())
        return false;
    for (const json& g : *games) {
        if (!g.is_object())
            continue;
        const std::string id = stringMember(g, "bundleid");
        if (id.empty())
            continue;
        data.AddGame(id, resolveIcon(stringMember(g, "icon"), listUrl), stringMember(g, "path"));
    }
    return true;
}

void MG_OwnServer::setUpSource()
{
    // An address already set on the component wins over the device-wide one.
    if (DeveloperID.empty())
        DeveloperID = MG_Sources::current().ownServerListUrl;
    if (Settings && Settings->URL.empty())
        Settings->URL = MG_Sources::current().settingsUrl;
    PLATFORM = "host";
    developerUrl = DeveloperID;
}

void MG_OwnServer::CheckOwnServer()
{
    if (inProcess) {
        log("CheckOwnServer did not process");
        return;
    }
    if (developerUrl.empty()) {
        finishRead(false);
        return;
    }
    inProcess = true;
    download(developerUrl, [this](bool ok, const std::string& list, const std::string&) {
        if (!ok) {
            log("Can not connect to " + developerUrl);
            finishRead(false);
            return;
        }
        finishRead(ParseList(list, developerUrl, *GamesData));
    });
}

} // namespace mindi
