// Typed key-value store of one profile (int, float, string). Changes stay in memory until
// save(), which writes a uniquely named temporary file, flushes it and renames it over the old
// one, so a crash leaves either the old file or the new one, never half of one.
//
// A file it cannot use is never written over: load() moves a damaged or unreadable file aside
// ("<name>.corrupt-N", the newest few kept) and starts empty; when even that fails, or when the
// owner said so (another copy holds the profile), every save is refused with the reason.
#pragma once

#include "engine/Result.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace mindi {

class PreferenceStore {
public:
    using Value = std::variant<int, float, std::string>;

    // A player's file is a few kilobytes; anything near this is not one.
    static constexpr std::size_t MAX_FILE_BYTES = 4 * 1024 * 1024;
    // Set-aside copies kept beside the file; older ones are removed.
    static constexpr int KEEP_SET_ASIDE = 5;

    PreferenceStore() = default; // in memory only
    explicit PreferenceStore(std::filesystem::path file);

    // Reads the file. A file that cannot be used is set aside (see setAside()) and the store
    // starts empty; the error says what was wrong and where, and what became of the file.
    Result<void> load();
    // Writes the file, or answers why it must not (savingRefused()) or could not.
    Result<void> save();

    // Treats the file just loaded as damaged (for a value its owner cannot do without): sets it
    // aside as load() would and empties the store. Answers the message to show.
    Result<void> rejectLoadedFile(const std::string& why);

    // From now on save() writes nothing and fails with this reason, and load() moves nothing.
    void refuseSaving(std::string reason);
    const std::optional<std::string>& savingRefused() const { return mRefused; }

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
    // Entries the last load() left out (another version's type, a value out of range), by key,
    // with the reason.
    const std::map<std::string, std::string>& skipped() const { return mSkipped; }
    // Set when load() (or rejectLoadedFile()) moved the file aside, to where it now is.
    const std::optional<std::filesystem::path>& setAside() const { return mSetAside; }

private:
    // Moves the file aside after `problem`; answers the full message.
    std::string setAsideAfter(const std::string& problem);

    std::filesystem::path mFile;
    std::map<std::string, Value> mValues;
    std::map<std::string, std::string> mSkipped;
    std::optional<std::filesystem::path> mSetAside;
    std::optional<std::string> mRefused;
};

} // namespace mindi
