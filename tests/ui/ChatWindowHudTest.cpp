// The chat window in the game-scene HUD: taken down for the result whatever its slide is doing,
// without leaving the interface's transition flag behind, and closed with the pause screen.
#include "HudFixture.h"

#include "ui/UIChatPopup.h"

using namespace mindi;
using namespace mindi::test;

namespace {

struct ChatWindowHud : HudFixture {
    void SetUp() override
    {
        loadHud();
        hud().setChatButtonVisible(true);
    }
    bool open() { return node("Canvas/ChatWindow").activeSelf(); }
};

TEST_F(ChatWindowHud, TheResultTakesTheWindowDownAtAnyPointOfItsSlide)
{
    struct Case {
        const char* name;
        double openedFor; // seconds between the chat button and the result; < 0: the same frame
    };
    const std::vector<Case> cases = {
        {"asked for in the same frame", -1}, {"half-way in", 0.2}, {"open", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hud().ShowChatWindow();
        if (c.openedFor >= 0)
            run(c.openedFor);
        hud().HideChatWindow();
        EXPECT_FALSE(open());
        settle();
        EXPECT_FALSE(open()) << "a slide asked for earlier does not bring it back";
        EXPECT_FALSE(hud().chatPopup->showingChatWindow());
        EXPECT_FALSE(Game::state().tweeningUI);
        // The interface still moves: the window opens again.
        hud().ShowChatWindow();
        settle();
        EXPECT_TRUE(open());
        hud().HideChatWindow();
    }
}

TEST_F(ChatWindowHud, ThePauseScreenClosesTheWindowAndHidingTheButtonClosesItToo)
{
    hud().ShowChatWindow();
    settle();
    ASSERT_TRUE(open());
    hud().TogglePauseScreen();
    EXPECT_FALSE(open());
    settle();
    EXPECT_TRUE(node("Canvas/PauseScreen").activeSelf());
    hud().TogglePauseScreen();
    settle();
    hud().ShowChatWindow();
    settle();
    ASSERT_TRUE(open());
    hud().setChatButtonVisible(false);
    EXPECT_FALSE(open());
}

} // namespace
