/*
 * Reads the catalogue from the JSON answer of the lookup service. setUpSource builds the request,
 * CheckItunes sends it unless a read is under way, and ParseLookup fills the data before
 * finishRead. A failed download keeps the games held so far, while an answer that cannot be used
 * leaves the catalogue empty.
 */
#include "ads/MG_Itunes.h"

#include "config/GameData.h"
#include "config/GameSkins.h"

#include <nlohmann/json.hpp>

namespace mindi {

namespace {

using nlohmann::json;

std::string stringMember(const json& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

bool MG_Itunes::ParseLookup(const std::string& answer, int iconSize, MG_Data& data)
{
    data.ClearData();
    // Parsing without exceptions: broken text gives a discarded value, which fails the object test
    // below.
    const json j = json::parse(answer, nullptr, false);
    if (!j.is_object())
        return false;
    auto results = j.find("results");
    if (results == j.end() || !results->is_array())
        return false;
    // With iconSize 128 this is "128x128bb", put in place of the "100x100bb" in the artwork
    // address.
    const std::string size = std::to_string(iconSize) + "x" + std::to_string(iconSize) + "bb";
    // The first result is the developer's own entry.
    for (std::size_t i = 1; i < results->size(); ++i) {
        const json& r = (*results)[i];
        if (!r.is_object())
            continue;
        const std::string id = stringMember(r, "bundleId");
        // A game needs its identifier as the key; a missing picture or store address is stored as
        // empty.
        if (id.empty())
            continue;
        data.AddGame(id, replaceAll(stringMember(r, "artworkUrl100"), "100x100bb", size),
                     stringMember(r, "trackViewUrl"));
    }
    return true;
}

void MG_Itunes::setUpSource()
{
    if (DeveloperID.empty())
        DeveloperID = GameSkinData::currentGameData().iosDeveloperID();
    PLATFORM = "ios";
    developerUrl = LookupHost + "/lookup?id=" + DeveloperID + "&entity=software&limit=" + std::to_string(Limit);
}

void MG_Itunes::CheckItunes()
{
    if (inProcess) {
        log("CheckItunes did not process");
        return;
    }
    inProcess = true;
    download(developerUrl, [this](bool ok, const std::string& answer, const std::string&) {
        if (!ok) {
            log("Can not connect to " + developerUrl);
            finishRead(false);
            return;
        }
        finishRead(ParseLookup(answer, IconSize, *GamesData));
    });
}

} // namespace mindi
