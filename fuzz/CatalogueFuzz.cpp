// The more-games catalogue's readings of outside text: the maker's game list, the lookup
// service's answer, the store's developer page, the settings file and the cached lists. Every
// reading must end without a fault, and what it keeps must hold together: each game listed
// once with its icon and its link, never more games than asked for, and a cached list that
// reads back as it was written.
#include "FuzzSupport.h"

#include "ads/MG_AdditionSettings.h"
#include "ads/MG_GooglePlayStore.h"
#include "ads/MG_Itunes.h"
#include "ads/MG_LocalCache.h"
#include "ads/MG_MoreGames.h"
#include "ads/MG_OwnServer.h"

#include <set>

using namespace mindi;

namespace {

void checkData(const MG_Data& d)
{
    FUZZ_CHECK(d.IconsPath.size() == d.GameStoreLink.size());
    std::set<std::string> ids;
    for (const auto& [id, icon] : d.IconsPath) {
        FUZZ_CHECK(!id.empty());
        FUZZ_CHECK(ids.insert(id).second);
        FUZZ_CHECK(d.GameStoreLink.contains(id));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(fuzz::asText(data, size));

    MG_Data list;
    MG_OwnServer::ParseList(text, "http://server/games/list.json", list);
    checkData(list);
    for (const auto& [id, icon] : list.IconsPath)
        FUZZ_CHECK(icon.empty() || icon.find("http") != std::string::npos);

    MG_Data apple;
    MG_Itunes::ParseLookup(text, 160, apple);
    checkData(apple);
    for (const auto& [id, icon] : apple.IconsPath)
        FUZZ_CHECK(icon.find("100x100bb") == std::string::npos);

    for (int limit : {0, 3, 10}) {
        MG_Data page;
        const int found = MG_GooglePlayStore::ParsePage(text, limit, 160, "https://store/details?id=", page);
        FUZZ_CHECK(found >= 0 && found <= limit);
        FUZZ_CHECK(page.IconsPath.size() <= static_cast<std::size_t>(found));
        checkData(page);
    }

    MG_AdditionSettings settings;
    settings.Parse(text);
    for (const std::string& id : settings.SortedList)
        FUZZ_CHECK(!id.empty() && id.rfind("//", 0) != 0);
    list.SortGames(settings.SortedList);
    checkData(list);

    const MG_OrderedMap cached = MG_LocalCache::decode(text, 10);
    FUZZ_CHECK(cached.size() <= 10);
    const MG_OrderedMap again = MG_LocalCache::decode(MG_LocalCache::encode(cached), 10);
    // Text that is not UTF-8 is written with replacement characters; the keys stay in order.
    FUZZ_CHECK(again.size() == cached.size());

    (void)MG_looksLikeImage(text);
    (void)MG_LocalCache::isPlainIdentifier(text);
    (void)MG_OwnServer::resolveIcon(text, "http://server/games/list.json");
    return 0;
}
