// Rasterised vector art kept on disk between runs, so a launch does not redraw every SVG it
// already drew last time. An entry is keyed by the SVG's content (not its name) and the
// pixel size, so changed art is simply a new key. Files are written whole under a temporary
// name and renamed into place; a file that is short, foreign or damaged (header, size or
// checksum wrong) is deleted and counts as a miss. The folder is kept under a size cap by
// dropping the oldest entries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace mindi {

class RasterCache {
public:
    // What identifies a source: two independent 64-bit hashes of its bytes and its length.
    struct Key {
        std::uint64_t a = 0, b = 0, length = 0;
        bool operator==(const Key&) const = default;
    };
    static Key keyOf(std::string_view content);

    // A picture: rows of width × bytesPerPixel bytes, no padding. `format` is the caller's
    // pixel format tag, stored and returned as is.
    struct Pixels {
        int width = 0;
        int height = 0;
        int bytesPerPixel = 4;
        std::uint32_t format = 0;
        int naturalWidth = 0; // size of the source in its own units
        int naturalHeight = 0;
        std::vector<std::uint8_t> bytes;
    };

    static constexpr std::uint64_t DEFAULT_CAP_BYTES = 96ull << 20;

    // An empty folder disables the cache (every lookup misses, nothing is written).
    explicit RasterCache(std::filesystem::path folder = {}, std::uint64_t capBytes = DEFAULT_CAP_BYTES);

    bool enabled() const { return !mFolder.empty(); }
    const std::filesystem::path& folder() const { return mFolder; }

    // An entry is found by source, `variant` (what kind of picture: a raster, an alpha map)
    // and `size` (the caller's own size key, e.g. the width asked for).
    std::optional<Pixels> read(const Key& key, char variant, int size) const;
    // False when it could not be stored (reported once in the log); the game goes on without.
    bool write(const Key& key, char variant, int size, const Pixels& pixels);

    std::filesystem::path fileFor(const Key& key, char variant, int size) const;

    int hits() const { return mHits; }
    int misses() const { return mMisses; }

private:
    void trim(std::uint64_t justWritten);

    std::filesystem::path mFolder;
    std::uint64_t mCap;
    std::optional<std::uint64_t> mTotal; // bytes in the folder, counted on the first write
    mutable int mHits = 0;
    mutable int mMisses = 0;
    bool mWarned = false;
};

} // namespace mindi
