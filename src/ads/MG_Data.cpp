/*
 * Keeps the catalogue in small ordered maps and reorders it on request. MG_OrderedMap searches its
 * entries one by one through indexOf, which set, get and erase share, so the order of the vector
 * is the order shown. MG_Data fills separate maps under the same identifier.
 */
#include "ads/MG_Data.h"

#include <algorithm>

namespace mindi {

std::size_t MG_OrderedMap::indexOf(const std::string& key) const
{
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].first == key)
            return i;
    return NPOS;
}

void MG_OrderedMap::set(const std::string& key, std::string value)
{
    if (std::size_t i = indexOf(key); i != NPOS)
        mEntries[i].second = std::move(value);
    else
        mEntries.emplace_back(key, std::move(value));
}

const std::string& MG_OrderedMap::get(const std::string& key) const
{
    // Returned by reference for a missing key, so it must outlive the call. A reference to a real
    // entry holds only until the map changes.
    static const std::string none;
    std::size_t i = indexOf(key);
    return i == NPOS ? none : mEntries[i].second;
}

void MG_OrderedMap::erase(const std::string& key)
{
    if (std::size_t i = indexOf(key); i != NPOS)
        mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(i));
}

std::vector<std::string> MG_OrderedMap::keys() const
{
    std::vector<std::string> out;
    out.reserve(mEntries.size());
    for (const auto& [key, value] : mEntries)
        out.push_back(key);
    return out;
}

void MG_Data::AddGame(const std::string& id, const std::string& iconPath, const std::string& storeLink)
{
    IconsPath.set(id, iconPath);
    GameStoreLink.set(id, storeLink);
}

void MG_Data::AddIcon(const std::string& id, const std::string& picture) { IconsSprite.set(id, picture); }

void MG_Data::ClearData()
{
    IconsPath.clear();
    IconsSprite.clear();
    GameStoreLink.clear();
}

// Only IconsPath is reordered; the other maps are looked up by key. With a, b, c held and the list
// c, x, c, a the result is c, a, b: x is unknown and the second c is skipped.
void MG_Data::SortGames(const std::vector<std::string>& sortedList)
{
    MG_OrderedMap sorted;
    for (const std::string& id : sortedList)
        if (IconsPath.contains(id) && !sorted.contains(id))
            sorted.set(id, IconsPath.get(id));
    for (const auto& [id, icon] : IconsPath)
        if (!sorted.contains(id))
            sorted.set(id, icon);
    IconsPath = std::move(sorted);
}

} // namespace mindi
