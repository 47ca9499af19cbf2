/*
 * Follows a UI style from its JSON text to the components that wear it. parseStyle turns a
 * document into a typed style or an error text, StyleRegistry loads files by name and keeps what
 * it loaded, currentStyle picks the entry for the active skin, and the styled components put that
 * entry onto the sprite or label of their node. The parse tests need no device; the others run in
 * the fixture, where asset files, skin and nodes exist.
 */
#include "FrameworkFixture.h"

#include "config/Game.h"
#include "config/GameSkins.h"
#include "framework/UIButton.h"
#include "framework/UIFlashAnimation.h"
#include "framework/UIImage.h"
#include "framework/UIStyle.h"
#include "framework/UIText.h"

#include <nlohmann/json.hpp>

using namespace mindi;
using namespace mindi::test;
using nlohmann::json;

namespace {

// Writes the text as it stands, so a test can also store broken JSON. The stream is a temporary
// that closes at the end of the statement, which leaves the file complete before the registry
// reads it.
void writeStyleFile(const std::string& name, const std::string& text)
{
    std::filesystem::create_directories(scratchAssets() / "styles");
    std::ofstream(scratchAssets() / "styles" / (name + ".json")) << text;
}

struct FrameworkStyle : FrameworkFixture {};

} // namespace

TEST(FrameworkStyleParse, ReadsEveryKindOfEntry)
{
    auto button = parseStyle(json::parse(R"({"type": "UIButtonStyle", "styles": [
        {"sprite": "svg/ui/play.svg", "normalColor": "#f2c14e", "pressedColor": [217, 162, 27],
         "disabledColor": "#80808080", "buttonHeight": 64, "verticalPivot": 0.4, "buttonTapAudioClip": "Slide"}]})"),
                             "B");
    ASSERT_TRUE(button) << button.error();
    // The "type" field decides which class comes back behind the base pointer, so the cast checks
    // that choice.
    auto* b = dynamic_cast<UIButtonStyle*>(button->get());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->styleCount(), 1u);
    const ButtonStyleEntry& e = b->styles[0];
    EXPECT_EQ(e.sprite, "svg/ui/play.svg");
    EXPECT_EQ(e.normalColor, Color::rgb(0xf2, 0xc1, 0x4e));
    // Colours come as hex text or as an array of channels from 0 to 255; eight hex digits include
    // alpha, so #80808080 is 128 in all four.
    EXPECT_EQ(e.pressedColor, Color::rgb(217, 162, 27));
    EXPECT_EQ(e.disabledColor, Color::rgb(128, 128, 128, 128));
    EXPECT_EQ(e.buttonHeight, 64);
    EXPECT_FLOAT_EQ(e.verticalPivot, 0.4f);
    EXPECT_EQ(e.buttonTapAudioClip, AudioClips::Slide);

    auto text = parseStyle(json::parse(R"({"type": "UITextStyle", "styles": [
        {"normalColor": "#112233", "uiFontAsset": "DejaVu Sans", "fontSize": 36, "fontStyle": "Bold"}, {}]})"),
                           "T");
    ASSERT_TRUE(text) << text.error();
    auto* t = dynamic_cast<UITextStyle*>(text->get());
    ASSERT_NE(t, nullptr);
    // The empty object still counts as an entry, so the entries keep their places, which the skin
    // index relies on.
    ASSERT_EQ(t->styleCount(), 2u);
    EXPECT_FLOAT_EQ(t->styles[0].fontSize, 36);
    EXPECT_EQ(t->styles[0].fontStyle, FontStyle::Bold);
    EXPECT_EQ(t->styles[1].fontStyle, FontStyle::Normal) << "absent fields keep their defaults";

    auto flash = parseStyle(json::parse(R"({"type": "UIFlashStyle", "styles": [{"clip": {"sequences": {
        "Spin": {"loop": true, "tracks": [{"property": "rotation", "keys": [[0, 0], [1, 360]]}]}}}}]})"),
                            "F");
    ASSERT_TRUE(flash) << flash.error();
    auto* f = dynamic_cast<UIFlashStyle*>(flash->get());
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->styles[0].clip->find("Spin"), nullptr);
    EXPECT_TRUE(f->styles[0].clip->find("Spin")->loop);
}

TEST(FrameworkStyleParse, BadFilesGiveAnErrorNamingFileAndField)
{
    struct Case {
        const char* doc;
        // Text that the error must contain besides the file name, such as the field or the
        // offending word.
        const char* mentions;
    };
    // The large numbers must fail before they are narrowed: 4294967306 is 2^32 + 10 and would wrap
    // to the valid channel 10, 18446744073709551615 would turn into -1 as a signed 64-bit value,
    // and -3000000000 does not fit a 32-bit int. Indexes in the messages start at 0, so the second
    // entry is styles[1].
    const Case cases[] = {
        {R"([1, 2])", "styles/S.json"},
        {R"({"styles": []})", "\"type\""},
        {R"({"type": "UIFancyStyle", "styles": []})", "UIFancyStyle"},
        {R"({"type": "UIButtonStyle"})", "\"styles\""},
        {R"({"type": "UIButtonStyle", "styles": [{"normalColor": "#12"}]})", "styles[0]: \"normalColor\""},
        {R"({"type": "UIButtonStyle", "styles": [{}, {"pressedColor": [1, 2, 300]}]})", "styles[1]: \"pressedColor\""},
        {R"({"type": "UIButtonStyle", "styles": [{"buttonTapAudioClip": "Boom"}]})", "Boom"},
        {R"({"type": "UIButtonStyle", "styles": [{"buttonHeight": 0}]})", "buttonHeight"},
        {R"({"type": "UIButtonStyle", "styles": [{"buttonHeight": 1e300}]})", "buttonHeight"},
        {R"({"type": "UIButtonStyle", "styles": [{"buttonHeight": -3000000000}]})", "buttonHeight"},
        {R"({"type": "UIButtonStyle", "styles": [{"radius": 1e300}]})", "radius"},
        {R"({"type": "UIButtonStyle", "styles": [{"labelColor": [4294967306, 0, 0]}]})", "labelColor"},
        {R"({"type": "UIButtonStyle", "styles": [{"labelColor": [18446744073709551615, 0, 0]}]})", "labelColor"},
        {R"({"type": "UITextStyle", "styles": [{"fontStyle": "Heavy"}]})", "fontStyle"},
        {R"({"type": "UITextStyle", "styles": [{"fontSize": "big"}]})", "fontSize"},
        {R"({"type": "UIFlashStyle", "styles": [{}]})", "clip"},
        {R"({"type": "UIFlashStyle", "styles": [{"clip": {"sequences": {"A": {"tracks": [
            {"property": "wobble", "keys": [[0, 1]]}]}}}}]})",
         "wobble"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        // The documents are valid JSON, so json::parse does not throw; syntax errors are the
        // registry's case below.
        auto r = parseStyle(json::parse(c.doc), "S");
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("styles/S.json"), std::string::npos) << r.error();
        EXPECT_NE(r.error().find(c.mentions), std::string::npos) << r.error();
    }
}

TEST_F(FrameworkStyle, RegistryLoadsOnceAndReportsBrokenOrMistypedFiles)
{
    writeStyleFile("Test_Good", R"({"type": "UITextStyle", "styles": [{"fontSize": 30}]})");
    // The doubled comma stands on the third line of this text, the line the error has to name.
    writeStyleFile("Test_Broken", "{\"type\": \"UITextStyle\",\n \"styles\": [\n {\"fontSize\": 30,,}]}");
    auto& registry = StyleRegistry::current();

    auto good = registry.text("Test_Good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(registry.text("Test_Good"), good) << "kept after the first load";

    EXPECT_EQ(registry.text("Test_Broken"), nullptr);
    EXPECT_NE(registry.lastError("Test_Broken").find("styles/Test_Broken.json"), std::string::npos);
    EXPECT_NE(registry.lastError("Test_Broken").find("line 3"), std::string::npos) << registry.lastError("Test_Broken");

    // The file itself loads; asking for the wrong kind still gives null and leaves an error under
    // the same name, stating the type found.
    EXPECT_EQ(registry.button("Test_Good"), nullptr) << "a text style is not a button style";
    EXPECT_NE(registry.lastError("Test_Good").find("UITextStyle"), std::string::npos);

    EXPECT_EQ(registry.image("Test_Missing"), nullptr);
    EXPECT_FALSE(registry.lastError("Test_Missing").empty());
}

TEST_F(FrameworkStyle, TheShippedStylesAllLoad)
{
    auto& registry = StyleRegistry::current();
    // Asked for by kind, so a shipped file with the right name but another type fails here too.
    for (const char* name :
         {"ButtonStyle_Primary", "ButtonStyle_Secondary", "ButtonStyle_Danger", "ButtonStyle_Language"})
        EXPECT_NE(registry.button(name), nullptr) << name << ": " << registry.lastError(name);
    for (const char* name : {"TextStyle_Title", "TextStyle_Body", "TextStyle_BodyDark", "TextStyle_Caption"})
        EXPECT_NE(registry.text(name), nullptr) << name << ": " << registry.lastError(name);
    for (const char* name : {"ImageStyle_Background", "ImageStyle_Icon"})
        EXPECT_NE(registry.image(name), nullptr) << name << ": " << registry.lastError(name);
    EXPECT_NE(registry.spriteRenderer("SpriteStyle_Coin"), nullptr);
    EXPECT_NE(registry.flash("FlashStyle_CoinPulse"), nullptr);
    // Every style the skin's UI data names exists.
    for (const std::string& name : GameSkinData::gameSkin()->currentUIData().buttonStyles)
        EXPECT_NE(registry.find(name), nullptr) << name << ": " << registry.lastError(name);
}

TEST_F(FrameworkStyle, CurrentEntryFollowsTheSkinAndIsAbsentBeyondTheArray)
{
    UITextStyle style("Test_Skins");
    // Two entries serve skins 0 and 1; index 2 gets null further down, not the last entry.
    style.styles.resize(2);
    style.styles[1].fontSize = 50;
    GameSkins* skins = GameSkinData::gameSkin();
    ASSERT_NE(skins, nullptr);

    skins->_skinIndex = 1;
    ASSERT_EQ(UIStyle::skinIndex(), 1);
    ASSERT_NE(style.currentStyle(), nullptr);
    EXPECT_FLOAT_EQ(style.currentStyle()->fontSize, 50);

    // This switch overrides the index: entry 0 is used although the skin is still 1.
    Game::state().useGameSkinCleaner = true;
    EXPECT_EQ(style.currentStyle(), &style.styles[0]);
    Game::state().useGameSkinCleaner = false;

    skins->_skinIndex = 2;
    EXPECT_EQ(style.currentStyle(), nullptr);
    UIFlashStyle flash("Test_Flash");
    EXPECT_EQ(flash.currentStyle(), nullptr);
    // The index lives in the skin object rather than in the style, so it is put back by hand.
    skins->_skinIndex = 0;
}

// With empty styles currentStyle is null for whichever skin is active, the same as for an index
// beyond the array.
TEST_F(FrameworkStyle, MissingEntriesLeaveComponentsUnstyledButWorking)
{
    // No entry for any skin: every component keeps what the scene gave it.
    auto noButton = std::make_shared<UIButtonStyle>("Empty");
    auto noText = std::make_shared<UITextStyle>("Empty");
    auto noImage = std::make_shared<UIImageStyle>("Empty");
    auto noSprite = std::make_shared<UISpriteRendererStyle>("Empty");
    auto noFlash = std::make_shared<UIFlashStyle>("Empty");

    Node& b = ctx.world().addChild("Button");
    b.setPosition({300, 300});
    b.setSize({180, 60});
    auto& bg = b.add<Sprite>("svg/ui/play.svg");
    // An unusual tint, so that a default written over it would show; the size and font size serve
    // the same purpose.
    bg.setColor(Color::rgb(1, 2, 3));
    auto& button = b.add<UIButton>(noButton);
    int clicks = 0;
    button.onButtonPressAction.add([&] { ++clicks; });

    Node& t = ctx.world().addChild("Text");
    auto& label = t.add<Label>("hi", 19);
    t.add<UIText>(noText);
    Node& i = ctx.world().addChild("Image");
    auto& image = i.add<Sprite>("svg/ui/star.svg");
    i.add<UIImage>(noImage);
    Node& s = ctx.world().addChild("Sprite");
    auto& sprite = s.add<Sprite>("svg/ui/coin.svg");
    s.add<UISpriteRenderer>(noSprite);
    Node& f = ctx.world().addChild("Flash");
    auto& flash = f.add<UIFlashAnimation>(noFlash, "Pulse");

    run(0.6);
    EXPECT_EQ(b.size(), Vec2(180, 60));
    EXPECT_EQ(bg.color(), Color::rgb(1, 2, 3));
    EXPECT_FLOAT_EQ(label.fontSize(), 19);
    EXPECT_EQ(image.image(), "svg/ui/star.svg");
    EXPECT_EQ(sprite.image(), "svg/ui/coin.svg");
    // The clip component is there but holds no clip, so it has nothing to play.
    EXPECT_EQ(flash.clip->clip(), nullptr);

    // Losing the style must not cost the button its input: one tap, one click.
    tap(b);
    run(0.3);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FrameworkStyle, ImagesAndSpritesTakePictureAndTint)
{
    auto style = std::make_shared<UIImageStyle>("Img");
    style->styles.push_back({"svg/ui/trophy.svg", Color::rgb(10, 20, 30)});
    Node& a = ctx.world().addChild("A");
    auto& plain = a.add<Sprite>("svg/ui/star.svg");
    a.add<UIImage>(style);
    Node& o = ctx.world().addChild("B");
    auto& kept = o.add<Sprite>("svg/ui/star.svg");
    // Both nodes share one style; the flag spares the picture but not the tint.
    o.add<UIImage>(style, true);
    step();
    EXPECT_EQ(plain.image(), "svg/ui/trophy.svg");
    EXPECT_EQ(plain.color(), Color::rgb(10, 20, 30));
    EXPECT_EQ(kept.image(), "svg/ui/star.svg") << "overrideSprite keeps the scene's picture";
    EXPECT_EQ(kept.color(), Color::rgb(10, 20, 30));
}

TEST_F(FrameworkStyle, StylesReapplyOnRequestOnlyWhileEditingIsOn)
{
    auto style = std::make_shared<UITextStyle>("Txt");
    style->styles.push_back({Color::black(), "DejaVu Sans", 30, FontStyle::Normal});
    Node& t = ctx.world().addChild("Text");
    auto& label = t.add<Label>("hi", 12);
    auto& text = t.add<UIText>(style);
    step();
    EXPECT_FLOAT_EQ(label.fontSize(), 30);
    // Changes the shared style object in place; the label keeps 30 until the text component
    // applies the style again.
    style->styles[0].fontSize = 40;
    text.UpdateUI();
    EXPECT_FLOAT_EQ(label.fontSize(), 30);
    // Without this switch UpdateUI left the label unchanged; now the same call brings the 40
    // through.
    Game::state().modifyUIWhilePlaying = true;
    text.UpdateUI();
    EXPECT_FLOAT_EQ(label.fontSize(), 40);
}
