// Finds and reads packaged files. Assets come from a list of roots searched in order: the
// generated ones of the build (sounds) and the source tree's `assets/`, or the installed copy.
#pragma once

#include "engine/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mindi {

class Assets {
public:
    Assets() = default;
    explicit Assets(std::vector<std::filesystem::path> roots) : mRoots(std::move(roots)) {}

    // The roots a program uses: MINDI_GENERATED_ASSETS and MINDI_ASSETS when set, then the
    // folders next to the executable, then the build's own.
    static std::vector<std::filesystem::path> defaultRoots();
    // The user's cache folder for the game: $XDG_CACHE_HOME/mindi or ~/.cache/mindi; empty
    // when neither is known. What lies there may be deleted at any time.
    static std::filesystem::path userCacheDir();

    void addRoot(std::filesystem::path root) { mRoots.push_back(std::move(root)); }
    const std::vector<std::filesystem::path>& roots() const { return mRoots; }

    std::optional<std::filesystem::path> resolve(std::string_view relative) const;
    // Files directly inside a folder of every root, by name.
    std::vector<std::filesystem::path> list(std::string_view folder, std::string_view extension) const;
    // A regular file of at most MAX_TEXT_BYTES.
    Result<std::string> readText(std::string_view relative) const;

    static constexpr std::size_t MAX_TEXT_BYTES = 8 * 1024 * 1024;

private:
    std::vector<std::filesystem::path> mRoots;
    mutable std::unordered_map<std::string, std::optional<std::filesystem::path>> mCache;
};

} // namespace mindi
