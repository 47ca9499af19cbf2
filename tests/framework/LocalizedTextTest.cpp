/*
 * Checks how labels follow the chosen language and text style. UILocalizedText supplies the text
 * for a key, UIText applies font, size and colour from a style, and the language table notifies
 * subscribers when the language changes. Tests switch language and read the label straight away,
 * because active labels are updated within the SetLanguage call.
 */
#include "FrameworkFixture.h"

#include "config/Game.h"
#include "config/LocalizationTable.h"
#include "framework/UILocalizedText.h"
#include "framework/UIText.h"

using namespace mindi;
using namespace mindi::test;

namespace {

struct FrameworkLocalizedText : FrameworkFixture {
    // Size 36 is the English size. Other languages get five points less, so 31 is expected
    // throughout.
    std::shared_ptr<UITextStyle> style = [] {
        auto s = std::make_shared<UITextStyle>("TextStyle_Test");
        s->styles.push_back({Color::rgb(10, 10, 10), "DejaVu Sans", 36, FontStyle::Bold});
        return s;
    }();

    Label& localized(LKeys key, bool overrideLocalization = false, const char* text = "")
    {
        Node& n = ctx.world().addChild(std::string(lkeyName(key)));
        // The starting size of 12 matches neither 36 nor 31, so a size check shows that the style
        // was really applied.
        Label& l = n.add<Label>(text, 12);
        n.add<UIText>(style, overrideLocalization);
        n.add<UILocalizedText>(key);
        return l;
    }
    void setLanguage(LanguageCode c) { LocalizationTable::Init().SetLanguage(c); }
};

} // namespace

TEST_F(FrameworkLocalizedText, NonEnglishTextsAreFivePointsSmaller)
{
    Label& yes = localized(LKeys::YES);
    step();
    EXPECT_EQ(yes.text(), Game::GetLocTxt(LKeys::YES));
    EXPECT_FLOAT_EQ(yes.fontSize(), 36);
    EXPECT_EQ(yes.font(), "DejaVu Sans");
    EXPECT_TRUE(yes.bold());

    setLanguage(LanguageCode::fr);
    EXPECT_EQ(yes.text(), "Oui");
    EXPECT_FLOAT_EQ(yes.fontSize(), 31);
    setLanguage(LanguageCode::en);
    EXPECT_EQ(yes.text(), "Yes");
    EXPECT_FLOAT_EQ(yes.fontSize(), 36);
}

TEST_F(FrameworkLocalizedText, OverrideKeepsTextAndFontButStillGetsTheSize)
{
    // The override protects the label's own text and font, as needed for a player's name, but not
    // its size.
    Label& name = localized(LKeys::PLAYER, true, "Asha");
    name.setFont("Noto Serif");
    setLanguage(LanguageCode::de);
    EXPECT_EQ(name.text(), "Asha");
    EXPECT_EQ(name.font(), "Noto Serif");
    EXPECT_FLOAT_EQ(name.fontSize(), 31);
}

TEST_F(FrameworkLocalizedText, HiddenLabelsCatchUpWhenShownAgain)
{
    Label& no = localized(LKeys::NO);
    step();
    no.node().setActive(false);
    setLanguage(LanguageCode::pt);
    EXPECT_EQ(no.text(), "No") << "an inactive label is not touched";
    // Enabling refreshes the label within this call. It must not add a second subscription, which
    // the count below checks.
    no.node().setActive(true);
    EXPECT_EQ(no.text(), "Não");
    EXPECT_FLOAT_EQ(no.fontSize(), 31);
    EXPECT_EQ(LocalizationTable::Init().LanguageChanged.size(), 1u) << "subscribed once";
    no.node().destroy();
    // The frame lets the destruction finish, after which the table must hold no handler for the
    // dead label.
    step();
    EXPECT_EQ(LocalizationTable::Init().LanguageChanged.size(), 0u);
}

TEST_F(FrameworkLocalizedText, StyledTextsFollowTheSizeRuleWhenEnabled)
{
    setLanguage(LanguageCode::es);
    Node& n = ctx.world().addChild("Plain");
    Label& l = n.add<Label>("x", 12);
    l.setAutoShrink(true);
    n.add<UIText>(style);
    step();
    EXPECT_FLOAT_EQ(l.fontSize(), 31);
    EXPECT_FALSE(l.autoShrink());
    EXPECT_EQ(l.color(), Color::rgb(10, 10, 10));
    setLanguage(LanguageCode::en);
    EXPECT_FLOAT_EQ(l.fontSize(), 31) << "a plain styled text refreshes when enabled, not on a change";
    // Switching the node off and on is what makes a text without a localization key pick up the
    // English size.
    n.setActive(false);
    n.setActive(true);
    EXPECT_FLOAT_EQ(l.fontSize(), 36);
}

TEST_F(FrameworkLocalizedText, WithoutATextStyleOnlyTheTextChanges)
{
    Node& n = ctx.world().addChild("Bare");
    Label& l = n.add<Label>("", 17);
    n.add<UILocalizedText>(LKeys::CLOSE);
    // With no UIText there is no style to apply, so the label keeps its own 17 points even in
    // Italian.
    setLanguage(LanguageCode::it);
    EXPECT_EQ(l.text(), "Chiudi");
    EXPECT_FLOAT_EQ(l.fontSize(), 17);
    Node& empty = ctx.world().addChild("NoLabel");
    empty.add<UILocalizedText>(LKeys::CLOSE);
    setLanguage(LanguageCode::en); // a node without a label is skipped
}
