/*
 * Draws labels in an offscreen window and judges the text by the pixels it leaves. The pixel tests
 * follow one path: put a label in a box, capture, take the bounding box of the ink against black,
 * then compare its edges or size with the node's rectangle. Line breaking is checked on the layout
 * call alone, with limits measured through SDL_ttf instead of fixed pixel counts. The font lookup
 * tests need no window and start SDL_ttf themselves.
 */
#include "SdlTestSupport.h"

#include "sdl/SdlText.h"

#include <SDL_ttf.h>

using namespace mindi;
using namespace mindi::test;

namespace {

struct SdlTextFixture : ::testing::Test {
    OffscreenDevice dev;

    // Adds a new node on each call and leaves the earlier ones in the world, so a test that loops
    // has to destroy its label before the next round.
    Label& label(Rect r, std::string text, float size = 28)
    {
        Node& n = dev.box(dev.ctx->world(), "label", r);
        return n.add<Label>(std::move(text), size);
    }
    // Measures with the default font that the layout test also asks for, so the wrap limits hold
    // whatever the glyph widths are. SDL_ttf must already be running.
    int width(const std::string& s, int px = 28)
    {
        TTF_Font* f = TTF_OpenFont(findFontFile("", false).c_str(), px);
        int w = 0, h = 0;
        TTF_SizeUTF8(f, s.c_str(), &w, &h);
        TTF_CloseFont(f);
        return w;
    }
};

} // namespace

TEST(SdlFonts, DefaultFontCoversTheGameLanguages)
{
    ASSERT_EQ(TTF_Init(), 0);
    for (bool bold : {false, true}) {
        std::string file = findFontFile("", bold);
        ASSERT_FALSE(file.empty());
        EXPECT_NE(file.find("DejaVu"), std::string::npos) << file;
        TTF_Font* f = TTF_OpenFont(file.c_str(), 20);
        ASSERT_TRUE(f) << TTF_GetError();
        EXPECT_EQ((TTF_GetFontStyle(f) & TTF_STYLE_BOLD) != 0, bold); // the weight comes from the file
        // French, German, Spanish, Portuguese and Italian letters, the no-break space, the euro.
        for (Uint32 cp : {0xE9u, 0xE8u, 0xEAu, 0xE7u, 0xF4u, 0x153u, 0xE4u, 0xF6u, 0xFCu, 0xDFu, 0xF1u, 0xE1u, 0xBFu,
                          0xA1u, 0xE3u, 0xF5u, 0xE0u, 0xA0u, 0x20ACu})
            EXPECT_TRUE(TTF_GlyphIsProvided32(f, cp)) << std::hex << cp;
        TTF_CloseFont(f);
    }
    EXPECT_NE(findFontFile("", true), findFontFile("", false));
    TTF_Quit();
}

TEST_F(SdlTextFixture, AccentedTextLeavesInkInsideItsNode)
{
    // The box covers x 140 to 1140 and y 300 to 400, which gives the four bounds below.
    Label& l = label({140, 300, 1000, 100}, "Ça été déjà vu — Straße, año, ação\u00A0!");
    dev.capture();
    Ink ink = inkIn(dev.shot.get(), BLACK);
    EXPECT_GT(ink.count, 1000);
    EXPECT_GE(ink.x0, 140);
    EXPECT_LE(ink.x1, 1140);
    EXPECT_GE(ink.y0, 300);
    EXPECT_LE(ink.y1, 400);
    // The ink box ignores faint differences from the background, so the row just under it is
    // checked again with the tighter tolerance of near().
    EXPECT_TRUE(near(dev.at((ink.x0 + ink.x1) / 2, ink.y1 + 1), BLACK));

    // The accent sits above the letter: é reaches higher than e.
    l.setText("e");
    dev.capture();
    int plainTop = inkIn(dev.shot.get(), BLACK).y0;
    l.setText("é");
    dev.capture();
    // y grows downwards: a higher accent means a smaller y0, here by more than 3 pixels.
    EXPECT_LT(inkIn(dev.shot.get(), BLACK).y0, plainTop - 3);
}

TEST_F(SdlTextFixture, TextIsTintedAndOutlined)
{
    // Large letters with straight stems leave plenty of fully coloured pixels to count.
    Label& l = label({0, 0, 600, 100}, "HHHH", 60);
    l.setColor({0, 1, 0, 1});
    dev.capture();
    Ink ink = inkIn(dev.shot.get(), BLACK);
    ASSERT_GT(ink.count, 0);
    int green = 0, red = 0;
    for (int y = ink.y0; y <= ink.y1; ++y)
        for (int x = ink.x0; x <= ink.x1; ++x) {
            Rgb c = dev.at(x, y);
            // Only nearly pure colours count. An edge pixel blended to half green, about {0, 128,
            // 0}, adds to neither sum.
            green += c.g > 200 && c.r < 30;
            red += c.r > 200 && c.g < 30;
        }
    EXPECT_GT(green, 200);
    EXPECT_EQ(red, 0);

    l.setOutline({1, 0, 0, 1});
    dev.capture();
    // The box is measured again because the outline lies partly outside the old one.
    Ink outlined = inkIn(dev.shot.get(), BLACK);
    red = 0;
    for (int y = outlined.y0; y <= outlined.y1; ++y)
        for (int x = outlined.x0; x <= outlined.x1; ++x)
            red += dev.at(x, y).r > 200 && dev.at(x, y).g < 30;
    EXPECT_GT(red, 100);
    EXPECT_LT(outlined.x0, ink.x0); // the outline grows the text
}

TEST_F(SdlTextFixture, LinesBreakAtSpacesButNotAtNoBreakSpaces)
{
    SdlText& text = dev.window->renderer().text();
    // One pixel more than the wider of the two pairs, so two words fit on a line and a third must
    // move to the next.
    int wrap = std::max(width("ab ab"), width("ab\u00A0ab")) + 1;
    struct Case {
        std::string text;
        int wrap;
        std::vector<std::string> lines;
    };
    // The expected lines fix the rules: a wrap of 0 sets no width limit and leaves only newlines
    // to break at, a word wider than the limit is split between characters, and empty text still
    // makes one empty line.
    Case cases[] = {
        {"ab ab ab", wrap, {"ab ab", "ab"}},
        {"ab ab\u00A0ab", wrap, {"ab", "ab\u00A0ab"}},
        {"abcdefghij", width("abcde") + 1, {"abcde", "fghij"}},
        {"ab\nab ab", 0, {"ab", "ab ab"}},
        {"ab ab", 0, {"ab ab"}},
        {"", wrap, {""}},
        {"déjà déjà", width("déjà") + 1, {"déjà", "déjà"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text.layout(c.text, "", false, 28, c.wrap), c.lines);
    }
}

TEST_F(SdlTextFixture, WrappedTextStaysInItsWidth)
{
    Label& l = label({100, 100, 300, 400}, "Le joueur qui a le plus de dix gagne la main et la partie", 28);
    l.setWrap(true);
    l.setAlign(HAlign::Left, VAlign::Top);
    dev.capture();
    Ink ink = inkIn(dev.shot.get(), BLACK);
    EXPECT_GE(ink.x0, 100);
    EXPECT_LE(ink.x1, 400);
    // 3 * 28 = 84 pixels, more than one line of this size can fill.
    EXPECT_GT(ink.y1 - ink.y0, 3 * 28); // several lines
    EXPECT_LT(ink.y0, 110);             // top aligned
}

TEST_F(SdlTextFixture, AutoShrinkFitsTheBox)
{
    struct Case {
        bool shrink;
        bool wrap;
        bool fits;
    };
    // The first case must overflow. That proves the text is too big for 200 by 60, so the other
    // two fit because of the shrinking.
    for (Case c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "shrink " << c.shrink << " wrap " << c.wrap);
        Label& l = label({500, 300, 200, 60}, "Bienvenue à la table", 40);
        l.setAutoShrink(c.shrink);
        l.setWrap(c.wrap);
        dev.capture();
        Ink ink = inkIn(dev.shot.get(), BLACK);
        // Without ink the box keeps its start values, x0 and y0 huge and x1 and y1 at -1, which
        // would pass as inside. A blank label has to fail here first.
        ASSERT_GT(ink.count, 0);
        bool inside = ink.x0 >= 500 && ink.x1 < 700 && ink.y0 >= 300 && ink.y1 < 360;
        EXPECT_EQ(inside, c.fits) << ink.x0 << "-" << ink.x1 << " x " << ink.y0 << "-" << ink.y1;
        // The old label must be gone before the next case is drawn, or its ink would widen the
        // next box.
        l.node().destroy();
        dev.frame();
    }
}

TEST_F(SdlTextFixture, TextFollowsTheWindowScaleAndIsCached)
{
    label({0, 0, 1280, 720}, "Mindi", 40);
    dev.capture();
    Ink small = inkIn(dev.shot.get(), BLACK);

    // 1920 / 1280 and 1080 / 720 are both 1.5, so there are no bars and the ink should grow by
    // that factor both ways.
    OffscreenDevice big(1920, 1080);
    big.box(big.ctx->world(), "label", {0, 0, 1280, 720}).add<Label>("Mindi", 40);
    big.capture();
    Ink large = inkIn(big.shot.get(), BLACK);
    // Hinting at each pixel size moves edges by a pixel or two.
    EXPECT_NEAR(large.y1 - large.y0, 1.5 * (small.y1 - small.y0), 0.08 * (large.y1 - large.y0));
    EXPECT_NEAR(large.x1 - large.x0, 1.5 * (small.x1 - small.x0), 0.05 * (large.x1 - large.x0));
    // One texture holds the whole word, not one per letter. The count covers the latest render,
    // which is why it can fall to 0 below.
    EXPECT_EQ(big.window->stats().texturesMade, 1);

    big.window->render(true);
    EXPECT_EQ(big.window->stats().texturesMade, 0); // drawn from the cache
}

TEST_F(SdlTextFixture, OddTextAndSizesNeverCrash)
{
    struct Case {
        std::string text;
        float size;
        bool ink;
    };
    Case cases[] = {
        {"caf\xC3", 28, true},          // cut in the middle of a character
        {"\xFF\xFE\x80 nom", 28, true}, // not UTF-8 at all
        {"", 28, false},
        {"   ", 28, false},
        {"Mindi", 0, false},
        {"Mindi", -12, false},
        {"M", 5000, true}, // capped, still drawn
        {std::string(3000, 'x'), 28, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text.substr(0, 12) << " @" << c.size);
        Label& l = label({0, 0, 1280, 720}, c.text, c.size);
        // Wrapping breaks the 3000 letters into lines of at most the canvas width.
        l.setWrap(true);
        dev.capture();
        EXPECT_EQ(inkIn(dev.shot.get(), BLACK).count > 0, c.ink);
        // Text that shows nothing must come from drawing nothing, not from a draw call that SDL
        // refused.
        EXPECT_EQ(dev.window->stats().failedDrawCalls, 0);
        l.node().destroy();
        dev.frame();
    }
}

TEST(SdlFonts, AFallbackDrawsWhatTheHouseFontCannot)
{
    ASSERT_EQ(TTF_Init(), 0);
    // Characters the house font has keep the house font.
    EXPECT_NE(findFontFileCovering("", false, U"Zo\u00eb").find("DejaVu"), std::string::npos);

    const std::u32string han = U"\u674e\u96f7"; // a name in Chinese script
    TTF_Font* house = TTF_OpenFont(findFontFile("", false).c_str(), 20);
    ASSERT_TRUE(house);
    // If the house font had these characters, finding a font for them would say nothing about the
    // fallback.
    EXPECT_FALSE(TTF_GlyphIsProvided32(house, han[0])) << "the house font lacks these";
    TTF_CloseFont(house);
    const std::string fallback = findFontFileCovering("", false, han);
    // Which fonts are installed depends on the machine, so finding none skips the test instead of
    // failing it.
    if (fallback.empty())
        GTEST_SKIP() << "no installed font draws Chinese script (scripts/setup installs fonts-wqy-microhei)";
    TTF_Font* f = TTF_OpenFont(fallback.c_str(), 20);
    ASSERT_TRUE(f) << fallback;
    // One file has to cover the whole string, not just its first character.
    for (char32_t c : han)
        EXPECT_TRUE(TTF_GlyphIsProvided32(f, c)) << fallback;
    TTF_CloseFont(f);
    TTF_Quit();
}
