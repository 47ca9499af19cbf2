/*
 * Draws an SVG sprite in offscreen windows that share a scratch cache folder, then compares
 * pixels, hit and miss counts and the files left on disk. Three tests open one device to fill the
 * folder and then a second over the same folder, which can take nothing from the first except what
 * is on disk. Two others call RasterCache directly with hand-made pixels to check keys, refusals
 * and the size cap, and the last blocks the folder altogether. The folder belongs to the fixture,
 * so entries outlive a device but not a test.
 */
#include "SdlTestSupport.h"

#include "sdl/RasterCache.h"

#include <SDL_image.h>

#include <fstream>

using namespace mindi;
using namespace mindi::test;

namespace fs = std::filesystem;

namespace {

// Soft edges and a gradient, so any change of rasteriser or pixel layout shows.
const char* BADGE = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80" viewBox="0 0 120 80">
<defs><linearGradient id="g" x1="0" x2="1"><stop offset="0" stop-color="#ff2040"/><stop offset="1" stop-color="#2040ff"/></linearGradient></defs>
<ellipse cx="60" cy="40" rx="58" ry="36" fill="url(#g)"/><circle cx="40" cy="30" r="9" fill="#ffffff" fill-opacity="0.6"/></svg>)svg";
const char* RED_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><rect width="40" height="40" fill="#ff0000"/></svg>)";
const char* BLUE_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40"><rect width="40" height="40" fill="#0000ff"/></svg>)";

// Flattens the surface row by row, so two captures are equal only if each pixel's red, green and
// blue match. The surface must not be null, because its height is read before pixelAt makes its
// own check.
std::vector<Rgb> pixels(SDL_Surface* s)
{
    std::vector<Rgb> out;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            out.push_back(pixelAt(s, x, y));
    return out;
}

// Sorted, because directory iteration has no fixed order and callers refer to files by index. With
// the error code overload a missing folder gives an empty list instead of an exception.
std::vector<fs::path> entries(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec))
        out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// A device whose images use the disk cache in `folder`, drawing one sprite (at half the
// canvas scale: window pixels 10..130 × 10..90).
struct CachedDevice {
    OffscreenDevice dev;
    CachedDevice(const fs::path& folder, const std::string& svg) : dev(640, 360, options(folder))
    {
        // The art goes into the device's own asset folder, so two CachedDevice objects share
        // nothing but the cache folder.
        dev.assets.write("svg/art.svg", svg);
        dev.box(dev.ctx->world(), "Art", {20, 20, 240, 160}).add<Sprite>("svg/art.svg");
    }
    static SdlWindowOptions options(const fs::path& folder)
    {
        SdlWindowOptions o;
        o.artCache = folder;
        return o;
    }
    const RasterCache& cache() { return dev.window->renderer().images().diskCache(); }
    std::vector<Rgb> draw() { return pixels(dev.capture()); }
};

// The cache folder is a path below the scratch root and is not created here, so a test can start
// without it or put something else in its place.
struct SdlRasterCache : ::testing::Test {
    TempAssets scratch;
    fs::path folder() const { return scratch.root() / "art"; }
};

} // namespace

TEST_F(SdlRasterCache, ASecondRunReadsTheSamePixelsInsteadOfDrawing)
{
    std::vector<Rgb> fresh, uncached;
    {
        // No artCache is set for this device; its capture is the reference that the cached runs
        // have to match.
        OffscreenDevice plain(640, 360);
        plain.assets.write("svg/art.svg", BADGE);
        plain.box(plain.ctx->world(), "Art", {20, 20, 240, 160}).add<Sprite>("svg/art.svg");
        uncached = pixels(plain.capture());
    }
    float alphaFresh = 0;
    {
        CachedDevice first(folder(), BADGE);
        fresh = first.draw();
        EXPECT_EQ(first.cache().hits(), 0);
        auto* image = first.dev.window->renderer().images().find("svg/art.svg");
        // The first point lies outside the ellipse and the second at its centre, so the sum covers
        // a clear and a solid spot. It is copied into a float because the image goes away with the
        // device at the end of this scope.
        alphaFresh = SdlImages::sampleAlpha(*image, {0.02f, 0.02f}) + SdlImages::sampleAlpha(*image, {0.5f, 0.5f});
    }
    EXPECT_EQ(fresh, uncached);
    ASSERT_EQ(entries(folder()).size(), 2u); // the alpha map and one raster

    CachedDevice second(folder(), BADGE);
    EXPECT_EQ(second.draw(), fresh);
    // One hit for the alpha map and one for the raster. With no misses as well, nothing was drawn
    // again.
    EXPECT_EQ(second.cache().hits(), 2);
    EXPECT_EQ(second.cache().misses(), 0);
    auto* image = second.dev.window->renderer().images().find("svg/art.svg");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 120);
    EXPECT_EQ(image->height, 80);
    EXPECT_FLOAT_EQ(SdlImages::sampleAlpha(*image, {0.02f, 0.02f}) + SdlImages::sampleAlpha(*image, {0.5f, 0.5f}),
                    alphaFresh);
}

TEST_F(SdlRasterCache, ADamagedOrForeignFileIsDroppedAndDrawnAfresh)
{
    std::vector<Rgb> fresh;
    {
        CachedDevice first(folder(), BADGE);
        fresh = first.draw();
    }
    // The sorted order ties pristine[i] to files[i] for the rest of the test.
    auto files = entries(folder());
    ASSERT_EQ(files.size(), 2u);
    std::string pristine[2];
    for (int i = 0; i < 2; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        pristine[i].assign(std::istreambuf_iterator<char>(in), {});
    }

    // Each function gets its own copy of one entry's bytes to alter, plus the bytes of the other
    // entry, and returns what is written in place of the first.
    struct Damage {
        const char* name;
        std::string (*apply)(std::string bytes, const std::string& other);
    };
    const Damage damages[] = {
        {"empty", [](std::string, const std::string&) { return std::string(); }},
        {"cut inside the header", [](std::string b, const std::string&) { return b.substr(0, 30); }},
        {"cut inside the pixels", [](std::string b, const std::string&) { return b.substr(0, b.size() / 2); }},
        {"one pixel byte changed",
         [](std::string b, const std::string&) {
             // The length and the header stay as they were, so only a check over the contents can
             // notice this.
             b[b.size() - 5] ^= 0x40;
             return b;
         }},
        {"a size field changed",
         [](std::string b, const std::string&) {
             // The file keeps its length, but the size it records no longer agrees with the data
             // that follows.
             b[44] ^= 0x01;
             return b;
         }},
        {"longer than it says", [](std::string b, const std::string&) { return b + "tail"; }},
        {"not a cache file", [](std::string b, const std::string&) { return "PNG\r\n" + std::string(b.size(), 'x'); }},
        {"another entry under this name", [](std::string, const std::string& other) { return other; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Both entries are damaged in each round, since one intact file would count as a hit
        // below. Truncating matters for the shorter variants, which would otherwise keep the old
        // tail. The temporary stream closes at the end of the statement, before the device opens.
        for (int i = 0; i < 2; ++i)
            std::ofstream(files[i], std::ios::binary | std::ios::trunc) << d.apply(pristine[i], pristine[1 - i]);
        CachedDevice again(folder(), BADGE);
        EXPECT_EQ(again.draw(), fresh);
        EXPECT_EQ(again.cache().hits(), 0);
        // Rebuilt: both entries are whole again and read back by the next run.
        for (int i = 0; i < 2; ++i) {
            // The device that rebuilt the files is still open here, so entries must be complete on
            // disk once drawing is done. Equal bytes also mean that an entry may hold nothing that
            // varies between runs, such as a time.
            std::ifstream in(files[i], std::ios::binary);
            std::string now(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(now, pristine[i]) << files[i];
        }
        CachedDevice next(folder(), BADGE);
        EXPECT_EQ(next.draw(), fresh);
        EXPECT_EQ(next.cache().hits(), 2);
    }
}

TEST_F(SdlRasterCache, ChangedArtUnderTheSameNameIsDrawnAnew)
{
    {
        CachedDevice first(folder(), RED_SVG);
        first.draw();
        // The sprite covers window pixels 10..130 by 10..90, so (70, 50) is its centre.
        EXPECT_TRUE(near(first.dev.at(70, 50), RED));
    }
    CachedDevice second(folder(), BLUE_SVG);
    second.draw();
    EXPECT_TRUE(near(second.dev.at(70, 50), BLUE));
    // The asset name is the same in both runs; only the SVG text differs, and that alone must
    // prevent a hit.
    EXPECT_EQ(second.cache().hits(), 0);
    EXPECT_EQ(entries(folder()).size(), 4u); // both versions' entries
}

TEST_F(SdlRasterCache, EntriesAreKeyedBySourceVariantAndSize)
{
    RasterCache cache(folder());
    RasterCache::Pixels px;
    px.width = 3;
    px.height = 2;
    px.bytesPerPixel = 4;
    px.format = 42;
    px.naturalWidth = 30;
    px.naturalHeight = 20;
    // 3 × 2 pixels of 4 bytes make 24 bytes. The largest value is 23 × 11 = 253, so none wraps and
    // all are distinct.
    for (int i = 0; i < 24; ++i)
        px.bytes.push_back(static_cast<std::uint8_t>(i * 11));
    auto key = RasterCache::keyOf("<svg>one</svg>");
    ASSERT_TRUE(cache.write(key, 'r', 3, px));

    auto back = cache.read(key, 'r', 3);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes, px.bytes);
    EXPECT_EQ(back->format, 42u);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->naturalWidth, 30);
    EXPECT_EQ(back->naturalHeight, 20);
    // Each of these three lookups differs from the write in a single part: the size, the variant,
    // then one space in the source.
    EXPECT_FALSE(cache.read(key, 'r', 4));
    EXPECT_FALSE(cache.read(key, 'a', 3));
    EXPECT_FALSE(cache.read(RasterCache::keyOf("<svg>one </svg>"), 'r', 3));
    EXPECT_NE(RasterCache::keyOf("<svg>one</svg>"), RasterCache::keyOf("<svg>onf</svg>"));
    // Nothing half-written is left beside the entry.
    EXPECT_EQ(entries(folder()).size(), 1u);

    // A cache built without a folder is switched off: it refuses writes and finds nothing.
    RasterCache off;
    EXPECT_FALSE(off.write(key, 'r', 3, px));
    EXPECT_FALSE(off.read(key, 'r', 3));
    // Pixels that do not match their size are refused.
    px.bytes.pop_back();
    // 23 bytes are left where 3 × 2 × 4 = 24 are needed.
    EXPECT_FALSE(cache.write(key, 'r', 5, px));
}

TEST_F(SdlRasterCache, TheFolderIsKeptUnderItsCapOldestFirst)
{
    RasterCache::Pixels px;
    px.width = 64;
    px.height = 64;
    px.bytes.assign(64 * 64 * 4, 7);
    // 64 × 64 × 4 = 16384 bytes of pixels plus 80 gives 16464, and the cap is five times that,
    // 82320. Twelve writes therefore force older entries out.
    const std::uint64_t entry = px.bytes.size() + 80;
    RasterCache cache(folder(), entry * 5);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(cache.write(RasterCache::keyOf("art " + std::to_string(i)), 'r', 64, px));
        auto file = cache.fileFor(RasterCache::keyOf("art " + std::to_string(i)), 'r', 64);
        // Writes in a quick loop could get the same file time. Setting the times a minute apart,
        // all a day back, gives a clear age order, with the entry being written still the
        // youngest.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24) + std::chrono::minutes(i));
        std::uint64_t total = 0;
        for (auto& f : entries(folder()))
            total += fs::file_size(f);
        // Checked after each write, so the cap has to hold all along and not just at the end.
        EXPECT_LE(total, entry * 5);
    }
    // The newest survive.
    EXPECT_TRUE(cache.read(RasterCache::keyOf("art 11"), 'r', 64));
    EXPECT_FALSE(cache.read(RasterCache::keyOf("art 0"), 'r', 64));
}

TEST_F(SdlRasterCache, AnUnusableFolderOnlyCostsTheSaving)
{
    // A plain file takes the folder's path, so no directory can be made there. The sprite must
    // still be drawn, just without hits.
    scratch.write("art", "a file where the folder should be");
    CachedDevice dev(folder(), RED_SVG);
    dev.draw();
    EXPECT_TRUE(near(dev.dev.at(70, 50), RED));
    EXPECT_EQ(dev.cache().hits(), 0);
}
