// Typed key-value store of one profile (int, float, string). Changes stay in memory until
// save(), which writes a temporary file, flushes it and renames it over the old one, so a
// crash leaves either the old file or the new one, never half of one.
#pragma once

#include "engine/Result.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace mindi {

class PreferenceStore {
public:
    using Value = std::variant<int, float, std::string>;

    PreferenceStore() = default; // in memory only
    explicit PreferenceStore(std::filesystem::path file);

    // Reads the file. A file that cannot be parsed is renamed aside ("<name>.corrupt-N") and
    // the store starts empty; the error says what was wrong and where.
    Result<void> load();
    Result<void> save();

    bool hasKey(const std::string& key) const { return mValues.count(key) != 0; }
    int getInt(const std::string& key, int fallback = 0) const;
    float getFloat(const std::string& key, float fallback = 0) const;
    std::string getString(const std::string& key, const std::string& fallback = {}) const;
    void setInt(const std::string& key, int v) { mValues[key] = v; }
    void setFloat(const std::string& key, float v) { mValues[key] = v; }
    void setString(const std::string& key, std::string v) { mValues[key] = std::move(v); }
    void deleteKey(const std::string& key) { mValues.erase(key); }
    void deleteAll() { mValues.clear(); }

    const std::filesystem::path& file() const { return mFile; }
    const std::map<std::string, Value>& values() const { return mValues; }
    // Set when load() found a damaged file and moved it aside.
    const std::optional<std::filesystem::path>& setAside() const { return mSetAside; }

private:
    std::filesystem::path mFile;
    std::map<std::string, Value> mValues;
    std::optional<std::filesystem::path> mSetAside;
};

} // namespace mindi
