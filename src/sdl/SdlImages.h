// Image assets as SDL textures. A PNG is loaded once at its own size; an SVG is kept as text and
// rasterised at the size it covers on screen, in size steps so that small changes of scale
// reuse a texture. Each image also keeps a small alpha map for alpha hit tests. With a disk
// cache set, rasters and alpha maps drawn in an earlier run are read back instead of drawn.
#pragma once

#include "engine/Math.h"
#include "sdl/RasterCache.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace mindi {

class Assets;

class SdlImages {
public:
    struct Image {
        bool svg = false;
        std::string source;   // SVG text
        RasterCache::Key key; // of the SVG text
        int width = 0;        // natural size: SVG user units or PNG pixels
        int height = 0;
        SDL_Texture* bitmap = nullptr; // PNG
        struct Raster {
            int size; // pixels of the longer side
            SDL_Texture* texture;
            std::uint64_t lastUsed;
        };
        std::vector<Raster> rasters; // SVG
        std::vector<std::uint8_t> alpha;
        int alphaWidth = 0;
        int alphaHeight = 0;
    };

    SdlImages(SDL_Renderer* renderer, const Assets& assets);
    ~SdlImages();
    SdlImages(const SdlImages&) = delete;
    SdlImages& operator=(const SdlImages&) = delete;

    // Loads on first use; null when the asset is missing or unreadable (logged once).
    Image* find(const std::string& path);
    // A texture showing the image over at least pixelWidth × pixelHeight screen pixels.
    SDL_Texture* texture(Image& image, float pixelWidth, float pixelHeight);
    // Alpha (0..1) at uv in 0..1 over the image; 0 outside it.
    static float sampleAlpha(const Image& image, Vec2 uv);
    // Drops a cached entry, e.g. after the file behind it changed.
    void forget(const std::string& path);

    // Frame bookkeeping: textures unused for a while are released.
    void beginFrame(std::uint64_t frame);
    int rasterisedThisFrame() const { return mRasterised; }
    // Textures released so far: a drawn frame that used one of them is stale.
    std::uint64_t texturesDropped() const { return mDropped; }
    std::size_t textureCount() const;

    // The SVG size step at or above a pixel size.
    static int sizeBucket(float pixels);

    void setDiskCache(RasterCache cache) { mDisk = std::move(cache); }
    const RasterCache& diskCache() const { return mDisk; }

private:
    bool load(const std::filesystem::path& file, Image& out);
    SDL_Texture* rasterise(Image& image, int longSide);
    void release(Image& image);

    SDL_Renderer* mRenderer;
    const Assets& mAssets;
    std::unordered_map<std::string, Image> mImages;
    std::unordered_map<std::string, bool> mMissing;
    std::uint64_t mFrame = 0;
    int mRasterised = 0;
    std::uint64_t mDropped = 0;
    RasterCache mDisk;
};

} // namespace mindi
