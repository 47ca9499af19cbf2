// Text as SDL textures. Fonts are found through fontconfig ("DejaVu Sans" unless a label names
// another family). A text is laid out in lines (wrapping at a pixel width, never at a no-break
// space), rendered white once and tinted when drawn; textures are cached by everything that
// changes their pixels.
#pragma once

#include "engine/Drawables.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace mindi {

// The font file for a family and weight, or empty when none is installed.
std::string findFontFile(const std::string& family, bool bold);
// The font fontconfig prefers for the family and weight among those that draw every one of
// the characters; empty when no installed font does.
std::string findFontFileCovering(const std::string& family, bool bold, const std::u32string& characters);

class SdlText {
public:
    struct Request {
        std::string_view text;
        std::string_view family; // empty: DejaVu Sans
        bool bold = false;
        int pixelSize = 28;
        int wrapWidth = 0;               // pixels; 0 = one line per paragraph
        int boxWidth = 0, boxHeight = 0; // pixels; set to shrink the font until the text fits
        HAlign align = HAlign::Center;   // of lines within the block
        bool outline = false;
    };
    struct Image {
        SDL_Texture* fill = nullptr;
        SDL_Texture* outline = nullptr; // larger by outlineWidth on every side
        int width = 0, height = 0;
        int outlineWidth = 0;
        int pixelSize = 0; // after shrinking
        int lines = 0;
        std::uint64_t lastUsed = 0;
    };

    explicit SdlText(SDL_Renderer* renderer);
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    // Null for empty text or when no font can be opened.
    const Image* get(const Request& request);

    // Lines of the text at a pixel size; exposed for layout checks.
    std::vector<std::string> layout(std::string_view text, std::string_view family, bool bold, int pixelSize,
                                    int wrapWidth);

    void beginFrame(std::uint64_t frame);
    int renderedThisFrame() const { return mRendered; }
    // Textures released so far: a drawn frame that used one of them is stale.
    std::uint64_t texturesDropped() const { return mDropped; }
    std::size_t cachedCount() const { return mImages.size(); }

private:
    TTF_Font* font(const std::string& file, int pixelSize, int outline);
    const std::string& fontFile(std::string_view family, bool bold);
    // The family's font, or a fallback when it lacks a character of the text (a player's
    // name in another script would show as boxes).
    const std::string& fontFileFor(std::string_view text, std::string_view family, bool bold);
    std::vector<std::string> layoutWith(TTF_Font* f, std::string_view text, int wrapWidth);
    bool render(const Request& r, Image& out);

    SDL_Renderer* mRenderer;
    std::unordered_map<std::string, Image> mImages;
    struct FontKey {
        std::string file;
        int size;
        int outline;
        bool operator<(const FontKey& o) const
        {
            return std::tie(file, size, outline) < std::tie(o.file, o.size, o.outline);
        }
    };
    struct OpenFont {
        TTF_Font* font;
        std::uint64_t lastUsed;
    };
    std::map<FontKey, OpenFont> mFonts;
    std::map<std::pair<std::string, bool>, std::string> mFiles;
    std::map<std::tuple<std::string, bool, std::u32string>, std::string> mFallbackFiles;
    std::uint64_t mFrame = 0;
    int mRendered = 0;
    std::uint64_t mDropped = 0;
    bool mWarnedNoFont = false;
};

} // namespace mindi
