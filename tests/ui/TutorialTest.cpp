/*
 * Checks the pieces the tutorial and rules windows are made of: the drawn card, the label with
 * rich text, the table of rules texts and the scrolling panel that lays them out. The card and
 * label tests build single nodes on an empty stage, while two of the rules tests load the whole
 * interface and look at its real windows. There the panel's blocks name tokens, the book turns
 * each token into text for a language, and the scroll view moves the laid-out result. The bad-row
 * test uses a small book of its own, so the shipped one is not touched.
 */
#include "HudFixture.h"

#include "config/LocalizationTable.h"
#include "framework/UIButton.h"
#include "ui/RichLabel.h"
#include "ui/RulesBook.h"
#include "ui/RulesPanel.h"
#include "ui/ScrollView.h"
#include "ui/TutorialCard.h"

using namespace mindi;
using namespace mindi::test;

namespace {

struct TutorialCardTest : HudFixture {
    Node* stage = nullptr;
    void SetUp() override { stage = &ctx.world().addChild("Stage"); }
    // A part that was never built counts as not shown, so the negative checks accept a null
    // pointer as well as an inactive node. Only the node's own flag is asked, not its parents'.
    static bool shown(Node* n) { return n && n->activeSelf(); }
};

TEST_F(TutorialCardTest, AFaceUpCardShowsItsRankInItsSuitsColourAndBothSuitPictures)
{
    TutorialCard& red = makeTutorialCard(*stage, "H10", CardValue::of(CardSymbols::Heart, FaceCards::Ten));
    EXPECT_TRUE(shown(red.cardFace));
    EXPECT_FALSE(shown(red.cardBack));
    // The label is dereferenced from here on, so a missing one has to end the test.
    ASSERT_NE(red.cardRank, nullptr);
    EXPECT_EQ(red.cardRank->text(), "10");
    EXPECT_EQ(red.cardRank->color(), Color::rgb(201, 0, 15));
    EXPECT_EQ(red.mCharNormal->image(), CardArt::SUIT_HEART);
    EXPECT_EQ(red.mCharSmall->image(), CardArt::SUIT_HEART);
    EXPECT_FALSE(shown(red.groupColor));
    EXPECT_FALSE(shown(red.selectTint));
    EXPECT_FALSE(shown(red.printedJoker));

    TutorialCard& black = makeTutorialCard(*stage, "SA", CardValue::of(CardSymbols::Spade, FaceCards::Ace));
    EXPECT_EQ(black.cardRank->text(), "A");
    EXPECT_EQ(black.cardRank->color(), Color::rgb(0, 0, 0));
    EXPECT_EQ(black.mCharNormal->image(), CardArt::SUIT_SPADE);
}

TEST_F(TutorialCardTest, FaceDownSelectedAndPrintedJokerCards)
{
    // The last two arguments are face down and selected; the dimmed card below passes false and
    // true.
    TutorialCard& hidden = makeTutorialCard(*stage, "Hidden", CardValue::of(CardSymbols::Diamond, FaceCards::Eight),
                                            true);
    EXPECT_TRUE(shown(hidden.cardBack));
    EXPECT_FALSE(shown(hidden.cardFace));

    TutorialCard& dimmed = makeTutorialCard(*stage, "Dimmed", CardValue::of(CardSymbols::Club, FaceCards::King), false,
                                            true);
    EXPECT_TRUE(shown(dimmed.selectTint));
    dimmed.isSelected = false;
    // The changed field reaches the nodes through Refresh(), which must also switch the tint off
    // again and not only on.
    dimmed.Refresh();
    EXPECT_FALSE(shown(dimmed.selectTint));

    // A printed joker has neither suit nor rank, so its rank label and suit picture must be hidden
    // rather than left with some default.
    TutorialCard& joker = makeTutorialCard(*stage, "Joker", CardValue::of(CardSymbols::None, FaceCards::None));
    joker.isPrintedJoker = true;
    joker.Refresh();
    EXPECT_TRUE(shown(joker.printedJoker));
    EXPECT_TRUE(shown(joker.jokerIconTop));
    EXPECT_FALSE(shown(&joker.cardRank->node()));
    EXPECT_FALSE(shown(&joker.mCharNormal->node()));
    EXPECT_FALSE(shown(joker.cardBack));
}

TEST_F(TutorialCardTest, RichTextTagsAreKeptInTheTextAndLeftOutOfTheLabel)
{
    Node& n = stage->addChild("Line");
    Label& label = n.add<Label>();
    label.setColor(Color::rgb(10, 20, 30));
    RichLabel& rich = n.add<RichLabel>();
    rich.setText("<color=\"white\">New game begins in</color> 12");
    EXPECT_EQ(rich.text(), "<color=\"white\">New game begins in</color> 12");
    EXPECT_EQ(label.text(), "New game begins in 12");
    // A label has one colour, so the tag's white replaces the colour set before for the whole
    // line, including the 12 that stands outside the tag.
    EXPECT_EQ(label.color(), Color::white());

    // A lone < and a tag that is not known are kept as plain text. The hex pairs ff, 80 and 00 are
    // 255, 128 and 0, and one bold word makes the whole label bold.
    rich.setText("<color=#ff8000>A</color> < B <b>bold</b> <unknown>");
    EXPECT_EQ(label.text(), "A < B bold <unknown>");
    EXPECT_EQ(label.color(), Color::rgb(255, 128, 0));
    EXPECT_TRUE(label.bold());
}

struct TutorialRules : HudFixture {};

TEST_F(TutorialRules, TheShippedRulesHaveEveryTextTheWindowsUseInAllSixLanguages)
{
    loadHud();
    const RulesBook& book = RulesBook::current();
    EXPECT_TRUE(book.problems().empty()) << (book.problems().empty() ? "" : book.problems().front());
    // Counts the blocks visited, so that windows with hardly any content cannot pass the loops
    // below unnoticed. A token used in both windows counts twice.
    int tokens = 0;
    for (const char* window : {"Canvas/GameRulesWindow/Card/Viewport", "Canvas/HowToPlayWindow/Card/Viewport"}) {
        RulesPanel* panel = node(window).get<RulesPanel>();
        ASSERT_NE(panel, nullptr);
        ASSERT_FALSE(panel->blocks.empty());
        for (const RulesBlock& block : panel->blocks) {
            ++tokens;
            ASSERT_TRUE(book.has(block.token)) << block.token;
            for (int lang = 0; lang < LANGUAGE_COUNT; ++lang) {
                const auto code = static_cast<LanguageCode>(lang);
                const std::string text = book.text(block.token, code);
                EXPECT_FALSE(text.empty()) << block.token;
                // Only English may read as English.
                if (code != LanguageCode::en && block.token.find("COT_HEAD") == std::string::npos) {
                    EXPECT_NE(text, book.text(block.token, LanguageCode::en)) << block.token << " " << lang;
                }
            }
        }
    }
    EXPECT_GT(tokens, 20);
}

TEST_F(TutorialRules, BadRowsAreReportedWithTheirLineAndSkipped)
{
    RulesBook book("Token,English,French,German,Spanish,Italian,Portuguese\n"
                   "GOOD,Hello,Bonjour,Hallo,,Ciao,Olá\n"
                   "SHORT,only,three\n"
                   ",no,token,here,at,all,!\n"
                   "GOOD,again,a,b,c,d,e\n",
                   "rules.csv");
    ASSERT_EQ(book.problems().size(), 3u);
    EXPECT_NE(book.problems()[0].find("rules.csv:3:"), std::string::npos) << book.problems()[0];
    EXPECT_NE(book.problems()[1].find("rules.csv:4:"), std::string::npos) << book.problems()[1];
    EXPECT_NE(book.problems()[2].find("rules.csv:5:"), std::string::npos) << book.problems()[2];
    EXPECT_EQ(book.size(), 1u);
    // The first row with a token wins; the repeated one would have given "a" here.
    EXPECT_EQ(book.text("GOOD", LanguageCode::fr), "Bonjour");
    // A missing text reads in English, a missing row as its token.
    EXPECT_EQ(book.text("GOOD", LanguageCode::es), "Hello");
    EXPECT_EQ(book.text("NOPE", LanguageCode::de), "NOPE");
}

TEST_F(TutorialRules, TheRulesWindowScrollsThroughItsWholeTextAndFollowsTheLanguage)
{
    loadHud();
    hud().ShowGameRulesWindow();
    settle();
    Node& viewport = node("Canvas/GameRulesWindow/Card/Viewport");
    auto* scroll = viewport.get<ScrollView>();
    auto* panel = viewport.get<RulesPanel>();
    // Without text longer than the viewport, the scrolling checks below would prove nothing.
    ASSERT_GT(scroll->maxOffset(), 0.0f);
    EXPECT_EQ(scroll->offset(), 0.0f);
    EXPECT_EQ(scroll->upButton->state(), UIButton::ButtonState::Disabled);
    EXPECT_EQ(scroll->downButton->state(), UIButton::ButtonState::Enabled);
    const std::string englishTitle = node("Canvas/GameRulesWindow/Card/Viewport/Content/Block0").get<Label>()->text();
    EXPECT_EQ(englishTitle, RulesBook::current().text("RULES_GOAL_HEAD", LanguageCode::en));

    // Meant to be more clicks than the text needs, so the offset also has to stop at its maximum
    // instead of running past it.
    for (int i = 0; i < 40; ++i)
        scroll->downButton->TriggerClick();
    run(0.5);
    EXPECT_EQ(scroll->offset(), scroll->maxOffset());
    EXPECT_EQ(scroll->downButton->state(), UIButton::ButtonState::Disabled);
    EXPECT_EQ(scroll->upButton->state(), UIButton::ButtonState::Enabled);
    // The content's bottom meets the viewport's bottom.
    Node& content = node("Canvas/GameRulesWindow/Card/Viewport/Content");
    // Here y grows downwards from the viewport's middle. For a viewport 400 high and a text of
    // 1000, y has to be -800, since -800 + 1000 = 200, half the viewport.
    EXPECT_FLOAT_EQ(content.position().y + panel->laidOutHeight(), viewport.size().y / 2);

    LocalizationTable::Init().SetLanguage(LanguageCode::de);
    // One frame after the change the panel must have its new texts and be back at the top, as the
    // old offset belonged to a text of another length.
    step();
    EXPECT_EQ(scroll->offset(), 0.0f);
    EXPECT_EQ(node("Canvas/GameRulesWindow/Card/Viewport/Content/Block0").get<Label>()->text(), "Das Spiel");
    LocalizationTable::Init().SetLanguage(LanguageCode::en);
}

TEST_F(TutorialRules, LineEstimatesWrapAtBlanksAndCountLineBreaks)
{
    // Empty text still takes up one line.
    EXPECT_EQ(estimateWrappedLines("", 20, 400), 1);
    EXPECT_EQ(estimateWrappedLines("short", 20, 400), 1);
    EXPECT_EQ(estimateWrappedLines("one\ntwo\nthree", 20, 400), 3);
    // There is no blank to wrap at, yet the text must be spread over several lines and not counted
    // as one.
    const std::string longText(200, 'a');
    EXPECT_GE(estimateWrappedLines(longText, 20, 400), 3);
    const std::string words = "word word word word word word word word word word word word";
    // The same words in the same width need more lines at size 28 than at size 20. Comparing the
    // two avoids tying the test to an exact letter width.
    EXPECT_GT(estimateWrappedLines(words, 28, 200), estimateWrappedLines(words, 20, 200));
}

} // namespace
