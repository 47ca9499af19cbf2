/*
 * Turns a text request into white textures and keeps them for later frames. get() looks a request
 * up by its key; on a miss render() chooses a font file, opens it at a size, breaks the text into
 * lines, shrinks it to the box if one is given, and blits the lines into one surface that is
 * uploaded. Open fonts and finished textures are stamped with the frame number set by
 * beginFrame(), and those stamps decide what is released. So beginFrame() has to run before the
 * get() calls of a frame, and a pointer from get() is good until a later beginFrame() drops its
 * entry.
 */
#include "sdl/SdlText.h"

#include "engine/Log.h"
#include "sdl/SdlSurface.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace mindi {

namespace {

constexpr const char* DEFAULT_FAMILY = "DejaVu Sans";
// Opening a font beyond this count closes the least recently used one first.
constexpr std::size_t MAX_OPEN_FONTS = 32;
// Reaching this count makes beginFrame() clean up at once instead of waiting for its regular turn.
constexpr std::size_t MAX_TEXTS = 2000;
// Checked on frame numbers divisible by 120, so with consecutive frames an unused text goes 600 to
// 719 frames after its last use.
constexpr std::uint64_t TEXT_IDLE_FRAMES = 600;

// Steps over UTF-8 continuation bytes (10xxxxxx) to the index after the code point at i: in "é1"
// it goes from 0 to 2. From the end of the string it returns size + 1, which is what stops the
// cutting loop in layoutWith().
std::size_t nextCodepoint(std::string_view s, std::size_t i)
{
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

// A string that cannot be measured counts as width 0, so wrapping treats it as fitting instead of
// cutting it.
int textWidth(TTF_Font* f, const std::string& s)
{
    if (s.empty())
        return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0)
        return 0;
    return w;
}

// The caller owns the result, which is null when SDL cannot make it. Sides are raised to 1 so that
// an empty size still gives a surface.
SDL_Surface* whiteSurface(int w, int h)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888);
    if (s) // white with no alpha: blending white glyphs onto it keeps the colour white
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 0));
    return s;
}

// Copies the pixels, so the surface stays the caller's to free; the texture is a separate object
// that must be destroyed before its renderer.
SDL_Texture* upload(SDL_Renderer* renderer, SDL_Surface* s)
{
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}

} // namespace

// fontconfig returns the nearest font, not an exact one: an uninstalled family usually gives a
// substitute file, not an empty string. The fixed paths are tried when it gives nothing.
std::string findFontFile(const std::string& family, bool bold)
{
    std::string found;
    if (FcInit()) {
        FcPattern* pattern = FcPatternCreate();
        const std::string& name = family.empty() ? std::string(DEFAULT_FAMILY) : family;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Configuration rules and then defaults must be filled into the pattern before matching,
        // or fontconfig's result is not reliable.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            // The string belongs to the match, so it is copied before the match is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                found = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    if (found.empty()) {
        // Where Debian puts the default font, for systems without a font configuration.
        std::string fallback = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                    : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        // With an error code the check returns false for an unreadable path instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(fallback, ec))
            found = fallback;
    }
    return found;
}

// Sorts the installed fonts by closeness to the pattern and takes the first whose character set
// contains all the wanted ones. Sorting is asked not to trim: trimming drops fonts that add no new
// characters to those before them, and such a font may be the one that covers the whole text
// alone.
std::string findFontFileCovering(const std::string& family, bool bold, const std::u32string& characters)
{
    std::string found;
    if (!FcInit())
        return found;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    for (char32_t c : characters)
        FcCharSetAddChar(wanted, static_cast<FcChar32>(c));
    const std::string& name = family.empty() ? std::string(DEFAULT_FAMILY) : family;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Every installed font in the order of preference for the pattern; the first that draws
    // all the characters wins.
    if (FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < fonts->nfont && found.empty(); ++i) {
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            // The set and the path point into the font list, so the path is copied out before the
            // list is destroyed.
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch &&
                FcCharSetIsSubset(wanted, has) &&
                FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
                found = reinterpret_cast<const char*>(file);
        }
        FcFontSetDestroy(fonts);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

// A failure is logged and the object stays usable: no font opens afterwards, so get() returns
// null.
SdlText::SdlText(SDL_Renderer* renderer) : mRenderer(renderer)
{
    if (TTF_Init() != 0)
        Log::error(std::string("text unavailable: ") + TTF_GetError());
}

// Must run while the SDL renderer still exists, since the textures belong to it. Fonts are closed
// before SDL_ttf shuts down.
SdlText::~SdlText()
{
    for (auto& [key, image] : mImages) {
        SDL_DestroyTexture(image.fill);
        if (image.outline)
            SDL_DestroyTexture(image.outline);
    }
    for (auto& [key, f] : mFonts)
        TTF_CloseFont(f.font);
    TTF_Quit();
}

// An empty result is stored too, so a failed search is not repeated. The reference stays valid
// because map entries do not move and nothing erases from mFiles.
const std::string& SdlText::fontFile(std::string_view family, bool bold)
{
    auto key = std::make_pair(std::string(family), bold);
    auto it = mFiles.find(key);
    if (it == mFiles.end())
        it = mFiles.emplace(key, findFontFile(key.first, bold)).first;
    return it->second;
}

// Collects the distinct characters of the text, asks the family's font which of them it lacks, and
// searches for another file when some are missing. An empty result means that no font file was
// found.
const std::string& SdlText::fontFileFor(std::string_view text, std::string_view family, bool bold)
{
    const std::string& file = fontFile(family, bold);
    // Opened just to ask which glyphs it has; the text is drawn at its own size later.
    TTF_Font* f = file.empty() ? nullptr : font(file, 16, 0);
    if (!f)
        return file;
    std::u32string all, missing;
    for (std::size_t i = 0; i < text.size();) {
        const auto c0 = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: for C3 A9, C3 >> 5 is 6, so two bytes, and (0x03 << 6) |
        // 0x29 gives 0xE9. A stray byte counts as one character of its own value, and a sequence
        // cut off at the end of the text is not read past it.
        const std::size_t len = c0 < 0x80 ? 1 : (c0 >> 5) == 0x6 ? 2 : (c0 >> 4) == 0xE ? 3 : (c0 >> 3) == 0x1E ? 4 : 1;
        char32_t c = len == 1 ? c0 : len == 2 ? (c0 & 0x1F) : len == 3 ? (c0 & 0x0F) : (c0 & 0x07);
        for (std::size_t k = 1; k < len && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += len;
        // Control characters such as line breaks have no glyph to look for and would make every
        // multi-line text seem to need a fallback. Repeats are skipped so that the string works as
        // a set.
        if (c < 0x20 || c == 0x7F || all.find(c) != std::u32string::npos)
            continue;
        all.push_back(c);
        if (!TTF_GlyphIsProvided32(f, static_cast<Uint32>(c)))
            missing.push_back(c);
    }
    if (missing.empty())
        return file;
    // Sorting lets texts with the same characters share one search: "ab" and "ba" get the same
    // key.
    std::sort(all.begin(), all.end());
    auto key = std::make_tuple(std::string(family), bold, all);
    auto it = mFallbackFiles.find(key);
    if (it == mFallbackFiles.end()) {
        // One font for the whole text where one draws it all (the letters then match);
        // otherwise the first that at least draws what the house font lacks.
        std::string fallback = findFontFileCovering(std::string(family), bold, all);
        if (fallback.empty())
            fallback = findFontFileCovering(std::string(family), bold, missing);
        // When no font helps, the family's own file is stored as the answer, so the costly search
        // over all fonts is not made again for these characters.
        it = mFallbackFiles.emplace(std::move(key), fallback.empty() ? file : fallback).first;
    }
    return it->second;
}

// The handle belongs to mFonts, and a later call that opens another font may close it, so callers
// must not store it. A failure to open is not cached and is logged on each attempt.
TTF_Font* SdlText::font(const std::string& file, int pixelSize, int outline)
{
    FontKey key{file, pixelSize, outline};
    if (auto it = mFonts.find(key); it != mFonts.end()) {
        it->second.lastUsed = mFrame;
        return it->second.font;
    }
    TTF_Font* f = TTF_OpenFont(file.c_str(), pixelSize);
    if (!f) {
        Log::error("cannot open font " + file + ": " + TTF_GetError());
        return nullptr;
    }
    // The outline is a setting of the handle itself, which is why it is part of the key: plain and
    // outlined text need separate handles.
    if (outline > 0)
        TTF_SetFontOutline(f, outline);
    // Room is made before the new font goes in, so it cannot be picked as the oldest.
    if (mFonts.size() >= MAX_OPEN_FONTS) {
        auto oldest = std::min_element(mFonts.begin(), mFonts.end(),
                                       [](auto& a, auto& b) { return a.second.lastUsed < b.second.lastUsed; });
        TTF_CloseFont(oldest->second.font);
        mFonts.erase(oldest);
    }
    mFonts.emplace(key, OpenFont{f, mFrame});
    return f;
}

// Gives at least one line, even for empty text. Blank paragraphs and a final line break count as
// lines: "a\n\nb" gives "a", "", "b", and "a\n" gives "a", "".
std::vector<std::string> SdlText::layoutWith(TTF_Font* f, std::string_view text, int wrapWidth)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view para = text.substr(start,
                                            end == std::string_view::npos ? std::string_view::npos : end - start);
        // Text with Windows line ends would otherwise carry a carriage return into the rendered
        // line.
        if (!para.empty() && para.back() == '\r')
            para.remove_suffix(1);
        if (wrapWidth <= 0) {
            lines.emplace_back(para);
        } else {
            // Greedy: words join a line while it fits; only ASCII spaces break, so a no-break
            // space keeps its neighbours together. A word wider than the line is cut.
            std::string line;
            std::size_t i = 0;
            while (i <= para.size()) {
                std::size_t sp = para.find(' ', i);
                std::string word(para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i));
                std::string candidate = line.empty() ? word : line + " " + word;
                // An empty line takes any word, even one too wide, which the loop below then cuts.
                // It also takes the empty word a leading space produces, so spaces at the start of
                // a line vanish while those between words are kept.
                if (line.empty() || textWidth(f, candidate) <= wrapWidth) {
                    line = std::move(candidate);
                } else {
                    lines.push_back(std::move(line));
                    line = std::move(word);
                }
                // Cuts the longest piece that fits, at least one code point. With glyphs 10 wide
                // and a limit of 35, "ABCDEFGH" becomes "ABC", "DEF" and "GH"; "GH" stays in the
                // line, so the next word can still join it.
                while (textWidth(f, line) > wrapWidth) {
                    std::size_t cut = nextCodepoint(line, 0);
                    for (std::size_t n = nextCodepoint(line, cut); n <= line.size(); n = nextCodepoint(line, n)) {
                        if (textWidth(f, line.substr(0, n)) > wrapWidth)
                            break;
                        cut = n;
                    }
                    // A single code point wider than the limit is left as it is; without this stop
                    // the loop would not end.
                    if (cut >= line.size())
                        break;
                    lines.push_back(line.substr(0, cut));
                    line.erase(0, cut);
                }
                if (sp == std::string_view::npos)
                    break;
                i = sp + 1;
            }
            lines.push_back(std::move(line));
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Measures with the family's own font, without the fallback render() may choose, so lines can
// differ for characters that font lacks. Returns no lines when the font cannot be opened.
std::vector<std::string> SdlText::layout(std::string_view text, std::string_view family, bool bold, int pixelSize,
                                         int wrapWidth)
{
    const std::string& file = fontFile(family, bold);
    TTF_Font* f = file.empty() ? nullptr : font(file, pixelSize, 0);
    if (!f)
        return {};
    return layoutWith(f, text, wrapWidth);
}

// On failure out.fill stays null, which is how get() recognises a cached failure.
bool SdlText::render(const Request& r, Image& out)
{
    const std::string& file = fontFileFor(r.text, r.family, r.bold);
    if (file.empty()) {
        // Logged once in the life of this object, not once for each text.
        if (!mWarnedNoFont)
            Log::error("no font found for " + std::string(r.family.empty() ? DEFAULT_FAMILY : r.family));
        mWarnedNoFont = true;
        return false;
    }
    int px = std::max(1, r.pixelSize);
    TTF_Font* f = font(file, px, 0);
    if (!f)
        return false;
    auto lines = layoutWith(f, r.text, r.wrapWidth);
    // Reads lines and f by reference, so it measures the current ones after each shrink. Height is
    // one skip for each line but the last plus one full line: three lines with a skip of 30 and a
    // height of 34 give 94.
    auto measure = [&](int& w, int& h) {
        w = 0;
        for (auto& l : lines)
            w = std::max(w, textWidth(f, l));
        h = TTF_FontLineSkip(f) * (static_cast<int>(lines.size()) - 1) + TTF_FontHeight(f);
    };
    int w = 0, h = 0;
    measure(w, h);

    if (r.boxWidth > 0 && r.boxHeight > 0) {
        // A quarter of the requested size is the floor, but not below 4: 28 shrinks to 7 at the
        // smallest, and the text may still exceed the box there.
        int minPx = std::max(4, px / 4);
        while (px > minPx && (w > r.boxWidth || h > r.boxHeight)) {
            float ratio = std::min(float(r.boxWidth) / std::max(1, w), float(r.boxHeight) / std::max(1, h));
            // Wrapped text reflows as it shrinks, so it steps down gently.
            if (r.wrapWidth > 0)
                ratio = std::max(ratio, 0.92f);
            // Text 300 wide at size 40 in a box of 200 goes to floor(26.7) = 26, or to 36 when
            // wrapped, where the ratio is held at 0.92. Taking at least one pixel off each time
            // guarantees that the loop ends.
            px = std::max(minPx, std::min(px - 1, static_cast<int>(std::floor(px * ratio))));
            f = font(file, px, 0);
            if (!f)
                return false;
            lines = layoutWith(f, r.text, r.wrapWidth);
            measure(w, h);
        }
    }

    int skip = TTF_FontLineSkip(f);
    // Grows with the final size, not the requested one: 28 gives 2 pixels, and sizes under 7,
    // which would round to 0, still get 1.
    int outlinePx = r.outline ? std::max(1, static_cast<int>(std::lround(px / 14.0))) : 0;
    TTF_Font* of = outlinePx > 0 ? font(file, px, outlinePx) : nullptr;

    // Lines are rendered first so the block is as wide as the widest real surface.
    std::vector<SurfacePtr> fills, outlines;
    // Both lists get an entry for each line, null for a blank one, so that index i means the same
    // line in all three and blank lines keep their height.
    for (auto& l : lines) {
        SDL_Surface* s = l.empty() ? nullptr : TTF_RenderUTF8_Blended(f, l.c_str(), SDL_Color{255, 255, 255, 255});
        if (!l.empty() && !s)
            Log::warning("text not rendered: " + std::string(TTF_GetError()));
        if (s)
            w = std::max(w, s->w);
        fills.emplace_back(s);
        outlines.emplace_back(of && !l.empty() ? TTF_RenderUTF8_Blended(of, l.c_str(), SDL_Color{255, 255, 255, 255})
                                               : nullptr);
    }
    // Text made of nothing but line breaks has no width and ends up as a cached failure.
    if (w <= 0)
        return false;

    SurfacePtr fill(whiteSurface(w, h));
    SurfacePtr outline(of ? whiteSurface(w + 2 * outlinePx, h + 2 * outlinePx) : nullptr);
    if (!fill)
        return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SDL_Surface* s = fills[i].get();
        if (!s)
            continue;
        // For a 60 wide line in a block of 100 this gives 0 for left, 40 for right and 20 for
        // centre.
        int x = r.align == HAlign::Left ? 0 : r.align == HAlign::Right ? w - s->w : (w - s->w) / 2;
        int y = static_cast<int>(i) * skip;
        SDL_Rect dst{x, y, s->w, s->h};
        // Blending keeps the pixels of the line above where two line surfaces overlap.
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(s, nullptr, fill.get(), &dst);
        if (outline && outlines[i]) {
            // The outlined glyphs start outlinePx before the plain ones.
            SDL_Rect odst{x, y, outlines[i]->w, outlines[i]->h};
            SDL_SetSurfaceBlendMode(outlines[i].get(), SDL_BLENDMODE_BLEND);
            SDL_BlitSurface(outlines[i].get(), nullptr, outline.get(), &odst);
        }
    }
    out.fill = upload(mRenderer, fill.get());
    if (!out.fill)
        return false;
    // A failed outline does not fail the text: it is drawn plain, with an outline width of 0.
    out.outline = outline ? upload(mRenderer, outline.get()) : nullptr;
    out.width = w;
    out.height = h;
    out.outlineWidth = out.outline ? outlinePx : 0;
    out.pixelSize = px;
    out.lines = static_cast<int>(lines.size());
    ++mRendered;
    return true;
}

// The pointer refers into mImages, whose entries stay in place while others are added.
const SdlText::Image* SdlText::get(const Request& r)
{
    if (r.text.empty() || r.pixelSize <= 0)
        return nullptr;
    // The separator keeps text and family apart; without it "ab" + "c" and "a" + "bc" would share
    // a key. A new request field that changes the pixels must be added here, or wrong textures are
    // reused.
    std::string key;
    key.reserve(r.text.size() + r.family.size() + 48);
    key.append(r.text).push_back('\x1f');
    key.append(r.family).push_back('\x1f');
    key += std::to_string(r.pixelSize) + ',' + std::to_string(r.wrapWidth) + ',' + std::to_string(r.boxWidth) + ',' +
           std::to_string(r.boxHeight) + ',' + std::to_string(static_cast<int>(r.align)) + (r.bold ? "b" : "") +
           (r.outline ? "o" : "");
    if (auto it = mImages.find(key); it != mImages.end()) {
        it->second.lastUsed = mFrame;
        return it->second.fill ? &it->second : nullptr;
    }
    Image image;
    image.lastUsed = mFrame;
    render(r, image); // a failure is cached too, so it is not retried every frame
    auto it = mImages.emplace(std::move(key), image).first;
    return it->second.fill ? &it->second : nullptr;
}

// Cleans up on every 120th frame number, or at once when the cache is full.
void SdlText::beginFrame(std::uint64_t frame)
{
    mFrame = frame;
    mRendered = 0;
    if (frame % 120 != 0 && mImages.size() < MAX_TEXTS)
        return;
    // When full, an entry stamped in the previous frame already counts as idle (50 - 49 = 1), so
    // everything from before this frame goes.
    std::uint64_t idle = mImages.size() >= MAX_TEXTS ? 1 : TEXT_IDLE_FRAMES;
    for (auto it = mImages.begin(); it != mImages.end();) {
        if (mFrame - it->second.lastUsed >= idle) {
            if (it->second.fill)
                SDL_DestroyTexture(it->second.fill);
            if (it->second.outline)
                SDL_DestroyTexture(it->second.outline);
            // Counts entries, so a fill with its outline adds one.
            ++mDropped;
            it = mImages.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace mindi
