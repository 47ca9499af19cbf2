/*
 * Holds the rules window and the how-to window to their pictures and their wording. One test turns
 * through the pages of both books and compares the caption and the number of cards drawn with a
 * table. The other goes through the languages and looks for the result buttons' captions in the
 * how-to's closing text.
 */
#include "IntroFixture.h"

#include "config/LocalizationTable.h"
#include "ui/RulesBook.h"
#include "ui/TutorialCard.h"
#include "ui/intro/RulesPages.h"

using namespace mindi;
using namespace mindi::test;

namespace {

struct MenuRulesPicturesTest : IntroFixture {
    // The cards the page's picture shows, by name.
    std::vector<std::string> pictureCards(const std::string& window)
    {
        std::vector<std::string> names;
        Node& stage = at("Canvas/" + window + "/Card/Picture");
        // A page without a picture has its stage switched off, which counts as no cards whatever
        // nodes are still under it.
        if (!stage.activeInHierarchy())
            return names;
        for (const auto& child : stage.children())
            if (!child->isDestroyed() && child->get<TutorialCard>())
                names.push_back(child->name());
        return names;
    }
};

} // namespace

TEST_F(MenuRulesPicturesTest, EveryCaptionHasItsPictureAndNoOtherPageHasOne)
{
    knownPlayer();
    launch();
    // One count per page, so the length of the list also fixes the number of pages: ten in the
    // rules, seven in the how-to.
    struct Window {
        const char* name;
        const char* button;
        std::vector<std::size_t> cardsPerPage; // 0: a page without a picture
    } windows[] = {
        {"GameRulesWindow", "RulesButton", {0, 0, 4, 0, 0, 2, 2, 0, 0, 0}},
        {"HowToPlayWindow", "HowToPlayButton", {0, 0, 5, 0, 0, 0, 0}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        tap(std::string("Canvas/MainMenuScreen/") + w.button, 1.0);
        auto& book = *at(std::string("Canvas/") + w.name + "/Card").get<RulesPages>();
        ASSERT_EQ(book.pages.size(), w.cardsPerPage.size());
        for (std::size_t page = 0; page < w.cardsPerPage.size(); ++page) {
            SCOPED_TRACE(page + 1);
            book.showPage(static_cast<int>(page));
            // One frame lets the page change take effect before the stage is read.
            step();
            const bool captioned = active(std::string("Canvas/") + w.name + "/Card/Caption");
            EXPECT_EQ(captioned, w.cardsPerPage[page] > 0) << "a caption comes with a picture";
            EXPECT_EQ(pictureCards(w.name).size(), w.cardsPerPage[page]);
        }
        // Turning back to a picture page draws it once, not on top of the last one.
        book.showPage(2);
        book.showPage(2);
        step();
        // This page has four cards in the rules and five in the how-to; drawn on top of the last
        // picture they would come to eight and ten.
        EXPECT_EQ(pictureCards(w.name).size(), w.cardsPerPage[2]);
        // Back closes the window, so the menu's next button is free to be tapped.
        pressBack();
        run(1.0);
    }
}

TEST_F(MenuRulesPicturesTest, TheHowToNamesTheResultButtonsAsTheyAreCaptioned)
{
    knownPlayer();
    launch();
    // The captions and the text are looked up under the same language, so a translation that
    // changes a button's caption has to change the how-to's sentence with it.
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        const auto code = static_cast<LanguageCode>(i);
        SCOPED_TRACE(std::string(languageCodeName(code)));
        LocalizationTable::Init().SetLanguage(code);
        const std::string end = RulesBook::current().text("HOWTO_END");
        EXPECT_NE(end.find(Game::GetLocTxt(LKeys::NEWGAME)), std::string::npos) << end;
        EXPECT_NE(end.find(Game::GetLocTxt(LKeys::HOME)), std::string::npos) << end;
    }
}
