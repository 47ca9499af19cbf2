// The more-games catalogue as data: for every game of the maker, keyed by its store
// identifier, the icon address, the loaded icon picture and the store page, each map in the
// order the games were added (or sorted). A catalogue object owns one.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace mindi {

// A small map that keeps its keys in insertion order; setting a key that is there already
// replaces its value in place, so a game read twice is listed once.
class MG_OrderedMap {
public:
    using Entry = std::pair<std::string, std::string>;

    void set(const std::string& key, std::string value);
    bool contains(const std::string& key) const { return indexOf(key) != NPOS; }
    // The value, or empty when the key is missing.
    const std::string& get(const std::string& key) const;
    void erase(const std::string& key);
    void clear() { mEntries.clear(); }
    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    std::vector<std::string> keys() const;
    const std::vector<Entry>& entries() const { return mEntries; }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

private:
    static constexpr std::size_t NPOS = static_cast<std::size_t>(-1);
    std::size_t indexOf(const std::string& key) const;
    std::vector<Entry> mEntries;
};

class MG_Data {
public:
    // Icon address by store identifier.
    MG_OrderedMap IconsPath;
    // Loaded icon picture (a file the renderer reads) by store identifier; may be empty.
    MG_OrderedMap IconsSprite;
    // Store page address by store identifier.
    MG_OrderedMap GameStoreLink;

    void AddGame(const std::string& id, const std::string& iconPath, const std::string& storeLink);
    void AddIcon(const std::string& id, const std::string& picture);
    // The picture of a game, or empty.
    const std::string& GetIcon(const std::string& id) const { return IconsSprite.get(id); }
    void ClearData();
    // The listed identifiers that the data hold come first, in list order; the others keep
    // their present order after them.
    void SortGames(const std::vector<std::string>& sortedList);
};

} // namespace mindi
