/*
 * Turns image files into textures and keeps a small alpha map of each for opacity lookups. find
 * loads a path once and remembers success or failure until forget is called. A bitmap becomes one
 * texture at its own size, while an SVG keeps its source text and gets textures of different sizes
 * as texture asks for them, taken from the disk cache where possible. beginFrame supplies the
 * frame number that stamps each use and decides which SVG textures have been idle too long. The
 * renderer must outlive this object, whose destructor destroys the textures.
 */
#include "sdl/SdlImages.h"

#include "engine/Assets.h"
#include "engine/FileIo.h"
#include "engine/Log.h"
#include "sdl/SdlSurface.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace mindi {

namespace fs = std::filesystem;

namespace {

// Also the size key under which alpha maps are stored on disk.
constexpr int ALPHA_MAP_SIDE = 256;
constexpr int MAX_RASTERS = 4;
constexpr int MAX_TEXTURE_SIDE = 4096;
// Ten seconds at 60 frames per second.
constexpr std::uint64_t RASTER_IDLE_FRAMES = 600;

// Far above any picture the game ships or caches; a larger file is not an image we drew.
constexpr std::size_t MAX_IMAGE_BYTES = 16u << 20;

bool hasSvgExtension(const fs::path& file)
{
    std::string ext = file.extension().string();
    // Lower-cased so that ".SVG" counts too. The unsigned char parameter matters because tolower
    // is undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".svg";
}

// A width of 0 draws at the natural size; otherwise the height follows from the proportions. The
// stream only borrows source, which must stay alive during the call, and the caller owns the
// returned surface.
SDL_Surface* svgSurface(const std::string& source, int width)
{
    SDL_RWops* rw = SDL_RWFromConstMem(source.data(), static_cast<int>(source.size()));
    if (!rw)
        return nullptr;
    SDL_Surface* s = width > 0 ? IMG_LoadSizedSVG_RW(rw, width, 0) : IMG_LoadSVG_RW(rw);
    SDL_RWclose(rw);
    return s;
}

void buildAlphaMap(SDL_Surface* src, SdlImages::Image& image)
{
    SurfacePtr argb(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0));
    // On failure the map stays empty, and sampleAlpha then answers 0 everywhere.
    if (!argb)
        return;
    // One pixel is taken from every step × step block, without averaging. A 1000 × 500 picture has
    // step 4 and a 250 × 125 map; at 257 pixels the step is already 2 and the map 128 wide.
    // Rounding the step up keeps both sides within 256.
    int step = std::max(1, static_cast<int>(std::ceil(std::max(argb->w, argb->h) / float(ALPHA_MAP_SIDE))));
    image.alphaWidth = std::max(1, argb->w / step);
    image.alphaHeight = std::max(1, argb->h / step);
    image.alpha.assign(static_cast<std::size_t>(image.alphaWidth) * image.alphaHeight, 0);
    SDL_LockSurface(argb.get());
    for (int y = 0; y < image.alphaHeight; ++y) {
        // Read as whole 32-bit values, ARGB8888 has its alpha in the top eight bits on any byte
        // order.
        auto row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                   static_cast<std::ptrdiff_t>(y * step) * argb->pitch);
        for (int x = 0; x < image.alphaWidth; ++x)
            image.alpha[static_cast<std::size_t>(y) * image.alphaWidth + x] = static_cast<std::uint8_t>(row[x * step] >>
                                                                                                        24);
    }
    SDL_UnlockSurface(argb.get());
}

// A 32-bit surface's pixels as a cache entry, or nothing for other layouts.
std::optional<RasterCache::Pixels> pixelsOf(SDL_Surface* s)
{
    // A surface that needs locking may not have readable pixels at this point. It is left out of
    // the cache but can still be uploaded.
    if (!s || s->format->BytesPerPixel != 4 || SDL_MUSTLOCK(s))
        return std::nullopt;
    RasterCache::Pixels px;
    px.width = s->w;
    px.height = s->h;
    px.bytesPerPixel = 4;
    px.format = s->format->format;
    std::size_t row = static_cast<std::size_t>(s->w) * 4;
    px.bytes.resize(row * s->h);
    // Row by row, because the surface's pitch may be larger than the width times four while a
    // cache entry has no padding.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(px.bytes.data() + row * y,
                    static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch, row);
    return px;
}

SurfacePtr surfaceOf(const RasterCache::Pixels& px)
{
    // The format tag comes from a file, so it must describe a packed 4-byte layout before a
    // surface is made from it. The copy below also relies on bytes holding width × height × 4,
    // which RasterCache::read has checked.
    if (px.bytesPerPixel != 4 || SDL_BYTESPERPIXEL(px.format) != 4 || SDL_ISPIXELFORMAT_FOURCC(px.format))
        return nullptr;
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, px.width, px.height, 32, px.format));
    if (!s)
        return nullptr;
    std::size_t row = static_cast<std::size_t>(px.width) * 4;
    for (int y = 0; y < px.height; ++y)
        std::memcpy(static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
                    px.bytes.data() + row * y, row);
    return s;
}

// The caller keeps the surface. Linear scaling is needed because texture may choose a raster up to
// twice the needed size, or a little below it.
SDL_Texture* uploadTexture(SDL_Renderer* renderer, SDL_Surface* s)
{
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
    if (!t)
        return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

} // namespace

SdlImages::SdlImages(SDL_Renderer* renderer, const Assets& assets) : mRenderer(renderer), mAssets(assets) {}

SdlImages::~SdlImages()
{
    for (auto& [path, image] : mImages)
        release(image);
}

// Leaves the image without textures but keeps its map and source. mDropped rises by one per call,
// however many textures went.
void SdlImages::release(Image& image)
{
    if (image.bitmap)
        SDL_DestroyTexture(image.bitmap);
    image.bitmap = nullptr;
    for (auto& r : image.rasters)
        SDL_DestroyTexture(r.texture);
    image.rasters.clear();
    ++mDropped;
}

int SdlImages::sizeBucket(float pixels)
{
    // Steps of 1/8: a texture is never more than an eighth larger than it needs to be.
    int b = 8;
    // At least one pixel is added each time, so the loop cannot stall on rounding. The sizes run
    // 8, 9, 10, 11, 12, 14, 16, 18, so a need of 13 gives 14. Anything beyond 4096 gets 4096.
    while (b < pixels && b < MAX_TEXTURE_SIDE)
        b = std::max(b + 1, static_cast<int>(std::lround(b * 1.125)));
    return std::min(b, MAX_TEXTURE_SIDE);
}

// The pointer leads into mImages, so it must not be used after forget for the same path.
SdlImages::Image* SdlImages::find(const std::string& path)
{
    if (auto it = mImages.find(path); it != mImages.end())
        return &it->second;
    // A path that failed before is neither tried nor logged again until forget clears it.
    if (path.empty() || mMissing.count(path))
        return nullptr;
    // Asset names resolve through the roots; absolute paths are downloaded files.
    std::optional<fs::path> file;
    fs::path p(path);
    std::error_code ec;
    if (p.is_absolute()) {
        if (fs::is_regular_file(p, ec))
            file = p;
    } else {
        file = mAssets.resolve(path);
    }
    Image image;
    if (!file) {
        Log::warning("image not found: " + path);
        mMissing[path] = true;
        return nullptr;
    }
    if (!load(*file, image)) {
        mMissing[path] = true;
        return nullptr;
    }
    return &mImages.emplace(path, std::move(image)).first->second;
}

bool SdlImages::load(const fs::path& file, Image& image)
{
    // The size limit also keeps the casts to int below in range.
    FileRead read = readSmallFile(file, MAX_IMAGE_BYTES);
    if (read.status != FileRead::Status::Ok) {
        Log::error("cannot read image " + (read.error.empty() ? file.string() : read.error));
        return false;
    }
    std::string bytes = std::move(read.text);
    SDL_RWops* probe = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // An SVG saved under another extension is recognised by its content.
    bool svg = hasSvgExtension(file) || (probe && IMG_isSVG(probe));
    if (probe)
        SDL_RWclose(probe);

    if (svg) {
        // Taken before bytes is moved into image.source, which would leave nothing to hash.
        image.key = RasterCache::keyOf(bytes);
        // Its natural size and alpha map from an earlier run, if kept.
        if (auto kept = mDisk.read(image.key, 'a', ALPHA_MAP_SIDE);
            kept && kept->bytesPerPixel == 1 && kept->naturalWidth > 0 && kept->naturalHeight > 0) {
            // The natural size must be positive because texture and rasterise divide by it;
            // RasterCache::read does not check it, so the condition above does. Nothing needs to
            // be drawn on this path, but the source is kept for later rasters.
            image.svg = true;
            image.width = kept->naturalWidth;
            image.height = kept->naturalHeight;
            image.alphaWidth = kept->width;
            image.alphaHeight = kept->height;
            image.alpha = std::move(kept->bytes);
            image.source = std::move(bytes);
            return true;
        }
        SurfacePtr natural(svgSurface(bytes, 0));
        if (!natural || natural->w <= 0 || natural->h <= 0) {
            Log::error("cannot read SVG " + file.string() + ": " + IMG_GetError());
            return false;
        }
        image.svg = true;
        image.width = natural->w;
        image.height = natural->h;
        image.source = std::move(bytes);
        int longSide = std::max(natural->w, natural->h);
        // A large SVG is drawn again at the map's size, which gives smoothed edges instead of
        // scattered samples. 512 × 1024 becomes 128 × 256, and the map then uses step 1. If that
        // drawing fails, the natural one is sampled instead.
        if (longSide > ALPHA_MAP_SIDE) {
            int w = std::max(1, natural->w * ALPHA_MAP_SIDE / longSide);
            SurfacePtr small(svgSurface(image.source, w));
            buildAlphaMap(small ? small.get() : natural.get(), image);
        } else {
            buildAlphaMap(natural.get(), image);
        }
        if (!image.alpha.empty()) {
            RasterCache::Pixels map;
            map.width = image.alphaWidth;
            map.height = image.alphaHeight;
            map.bytesPerPixel = 1;
            map.naturalWidth = image.width;
            map.naturalHeight = image.height;
            map.bytes = image.alpha;
            mDisk.write(image.key, 'a', ALPHA_MAP_SIDE, map);
        }
        return true;
    }

    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes IMG_Load_RW close the stream itself, even on failure, so no SDL_RWclose follows.
    SurfacePtr surface(rw ? IMG_Load_RW(rw, 1) : nullptr);
    if (!surface) {
        Log::error("cannot read image " + file.string() + ": " + IMG_GetError());
        return false;
    }
    image.bitmap = uploadTexture(mRenderer, surface.get());
    if (!image.bitmap) {
        Log::error("cannot upload image " + file.string() + ": " + SDL_GetError());
        return false;
    }
    image.width = surface->w;
    image.height = surface->h;
    buildAlphaMap(surface.get(), image);
    return true;
}

SDL_Texture* SdlImages::rasterise(Image& image, int longSide)
{
    int natural = std::max(image.width, image.height);
    // longSide is the longer edge, but SVGs are drawn and cached by width. For a 200 × 400 picture
    // and a longSide of 320 the width is 160.
    int width = std::max(1, static_cast<int>(std::lround(float(longSide) * image.width / natural)));
    SurfacePtr s;
    if (auto kept = mDisk.read(image.key, 'r', width))
        s = surfaceOf(*kept);
    // Reached on a cache miss and also when the stored pixels could not be made into a surface.
    if (!s) {
        s.reset(svgSurface(image.source, width));
        if (!s)
            return nullptr;
        if (auto px = pixelsOf(s.get()))
            mDisk.write(image.key, 'r', width, *px);
    }
    // Rasters restored from disk count as well as those freshly drawn.
    ++mRasterised;
    return uploadTexture(mRenderer, s.get());
}

// A later call for the same image, beginFrame or forget may destroy the returned SVG texture, so
// callers should ask again rather than keep it.
SDL_Texture* SdlImages::texture(Image& image, float pixelWidth, float pixelHeight)
{
    if (!image.svg)
        return image.bitmap;
    // The larger ratio wins, so the texture is sharp enough in both directions. A 400 × 200
    // picture shown at 300 × 200 has ratios 0.75 and 1, which makes need 400.
    float scale = std::max(pixelWidth / image.width, pixelHeight / image.height);
    float need = std::max(1.0f, scale * std::max(image.width, image.height));

    // Prefer a texture a little larger; accept one slightly smaller while a size settles.
    Image::Raster* best = nullptr;
    // For a need of 100, the smallest raster from 100 to 200 is taken first, then the largest from
    // 80 up to 100. If neither exists, a new one is drawn at 110, the next bucket.
    for (auto& r : image.rasters)
        if (r.size >= need && r.size <= 2 * need && (!best || r.size < best->size))
            best = &r;
    if (!best)
        for (auto& r : image.rasters)
            if (r.size >= 0.8f * need && r.size < need && (!best || r.size > best->size))
                best = &r;
    if (best) {
        best->lastUsed = mFrame;
        return best->texture;
    }

    int size = sizeBucket(need);
    SDL_Texture* t = rasterise(image, size);
    if (!t)
        return nullptr;
    // The new texture already exists here, so a failed drawing costs no old one. The raster unused
    // for longest makes room.
    if (image.rasters.size() >= MAX_RASTERS) {
        auto oldest = std::min_element(image.rasters.begin(), image.rasters.end(),
                                       [](auto& a, auto& b) { return a.lastUsed < b.lastUsed; });
        SDL_DestroyTexture(oldest->texture);
        image.rasters.erase(oldest);
        ++mDropped;
    }
    image.rasters.push_back({size, t, mFrame});
    return t;
}

float SdlImages::sampleAlpha(const Image& image, Vec2 uv)
{
    if (image.alpha.empty() || uv.x < 0 || uv.y < 0 || uv.x > 1 || uv.y > 1)
        return 0;
    // A coordinate of exactly 1 would index one past the end: with a width of 250 it gives 250 and
    // is held at 249.
    int x = std::min(image.alphaWidth - 1, static_cast<int>(uv.x * image.alphaWidth));
    int y = std::min(image.alphaHeight - 1, static_cast<int>(uv.y * image.alphaHeight));
    return image.alpha[static_cast<std::size_t>(y) * image.alphaWidth + x] / 255.0f;
}

// The next find reads the file again. The disk cache needs no clearing, since changed content has
// another key.
void SdlImages::forget(const std::string& path)
{
    mMissing.erase(path);
    if (auto it = mImages.find(path); it != mImages.end()) {
        release(it->second);
        mImages.erase(it);
    }
}

void SdlImages::beginFrame(std::uint64_t frame)
{
    mFrame = frame;
    mRasterised = 0;
    // Idle rasters are looked for on every 120th frame only. One last used at frame 0 survives the
    // sweep at 600, where it is idle for exactly 600 frames, and goes at 720. Bitmap textures are
    // not swept.
    if (frame % 120 != 0)
        return;
    for (auto& [path, image] : mImages) {
        auto& rs = image.rasters;
        for (auto it = rs.begin(); it != rs.end();) {
            // The difference is unsigned, so frame numbers must not run backwards: a lastUsed
            // ahead of mFrame would wrap to a huge idle time.
            if (mFrame - it->lastUsed > RASTER_IDLE_FRAMES) {
                SDL_DestroyTexture(it->texture);
                ++mDropped;
                it = rs.erase(it);
            } else {
                ++it;
            }
        }
    }
}

std::size_t SdlImages::textureCount() const
{
    std::size_t n = 0;
    for (auto& [path, image] : mImages)
        n += image.rasters.size() + (image.bitmap ? 1 : 0);
    return n;
}

} // namespace mindi
