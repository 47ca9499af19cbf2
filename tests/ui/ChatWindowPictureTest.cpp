// The room chat window drawn over a dealt table, as the software renderer draws the program's
// frames: own lines in yellow on the right of the window, others' names in white and their
// texts in 00abff on the left; the new-message sign on the chat button. The pictures are kept
// in shots/ of the build folder.
#include "SdlTestSupport.h"

#include "InProcessRelay.h"

#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/GameManager.h"
#include "config/PlayerPreference.h"
#include "config/TableSettings.h"
#include "net/ChatText.h"
#include "net/PhotonManager.h"
#include "services/SoundManager.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "ui/GameSceneHUD.h"
#include "ui/GameSceneUIController.h"
#include "ui/RichLabel.h"
#include "ui/UIChatPopup.h"

#include <filesystem>

using namespace mindi;
using namespace mindi::test;

namespace {

enum class Tint { Yellow, Blue, White, None };

Tint inkOf(Rgb c)
{
    if (c.r > 200 && c.g > 190 && c.b < 110)
        return Tint::Yellow;
    if (c.r < 90 && c.g > 130 && c.g < 210 && c.b > 200)
        return Tint::Blue;
    if (c.r > 220 && c.g > 220 && c.b > 220)
        return Tint::White;
    return Tint::None;
}

// Where one kind of ink lies in a band of rows of the picture.
struct Spread {
    int count = 0, x0 = 1 << 30, x1 = -1;
};

Spread spread(SDL_Surface* s, Tint ink, int x0, int x1, int y0, int y1)
{
    Spread out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (inkOf(pixelAt(s, x, y)) == ink) {
                ++out.count;
                out.x0 = std::min(out.x0, x);
                out.x1 = std::max(out.x1, x);
            }
    return out;
}

struct ChatWindowPicture : ::testing::Test {
    OffscreenDevice device;
    std::unique_ptr<ContextScope> scope;
    InProcessRelay relay;
    std::unique_ptr<InProcessLink> link;
    std::unique_ptr<PhotonManager> net;
    GameSceneUIController* hud = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(device.window);
        scope = std::make_unique<ContextScope>(*device.ctx);
        AppContext& ctx = *device.ctx;
        PlayerPreference::ensureFirstLaunchSetUp();
        PlayerProfile::setPlayFabID("A1");
        PlayerProfile::setPlayerName("ann");
        Node& services = ctx.world().addChild("Services");
        services.addChild("GameManager").add<GameManager>();
        services.addChild("SoundManager").add<SoundManager>();
        // The relay client is there (the window shows lines only where it is), not connected.
        link = relay.link();
        net = std::make_unique<PhotonManager>(*link);
        ctx.scenes().registerScene(Game::INTROSCENENAME, [](Node&) {});
        ctx.scenes().registerScene(Game::GAMESCENENAME, buildGameScene4P);
        ctx.scenes().registerScene(GAME_SCENE_HUD, buildGameSceneHUD);
        TableSettings& ts = TableSettings::current();
        ts.mTableType = Constants::OFFLINE;
        ts.mGameMode = GamePlayManager::CUT_MODE;
        ts.mBets = 100;
        ctx.scenes().loadSceneNow(Game::GAMESCENENAME, LoadSceneMode::Single);
        ctx.scenes().loadSceneNow(GAME_SCENE_HUD, LoadSceneMode::Additive);
        ctx.world().getInChildren<GamePlayManager>()->setSeed(22);
        run(9); // the deal
        hud = ctx.world().getInChildren<GameSceneUIController>();
        ASSERT_NE(hud, nullptr);
    }

    void TearDown() override
    {
        net.reset();
        link.reset();
        scope.reset();
    }

    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.05) {
            device.ctx->manualClock()->advance(0.05);
            device.ctx->frame();
        }
    }

    Node& node(std::string_view path) { return *device.ctx->world().find(path); }
    UIChatPopup& popup() { return *node("GameSceneHUD/Canvas/ChatWindow").get<UIChatPopup>(); }
    void line(const std::string& sender, const std::string& name, const std::string& text)
    {
        popup().OnMessageRecieved(sender, chattext::writeRoomLine(name, text));
    }

    SDL_Surface* shoot(const std::string& file)
    {
        std::filesystem::create_directories("shots");
        EXPECT_TRUE(device.window->screenshot("shots/" + file).ok());
        return device.capture(ScreenshotArea::Canvas);
    }
};

} // namespace

TEST_F(ChatWindowPicture, OwnLinesAreYellowOnTheRightOthersWhiteAndBlueOnTheLeft)
{
    // What an online table offers, on this dealt table.
    hud->setChatButtonVisible(true);
    EXPECT_FALSE(node("GameSceneHUD/Canvas/GameplayScreen/ChatButton/NewMessageSign").activeSelf());
    line("B2", "bob", "hi all, good luck");
    line("C3", "cat", "you too");
    EXPECT_TRUE(node("GameSceneHUD/Canvas/GameplayScreen/ChatButton/NewMessageSign").activeSelf());
    run(0.5);
    shoot("chat_sign.png");

    hud->ShowChatWindow();
    run(1);
    ASSERT_TRUE(popup().showingChatWindow());
    line("A1", "ann", "thanks! let us win this one");
    line("B2", "bob", "watch the tens");
    line("A1", "ann", "ok");
    run(0.3);
    SDL_Surface* shot = shoot("chat_window.png");
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->w, 1280);

    // The messages' box on the canvas, and the laid-out line of each run.
    Node& box = node("GameSceneHUD/Canvas/ChatWindow/Panel/Messages");
    const Vec2 centre = box.worldCenter();
    const int left = static_cast<int>(centre.x - box.size().x / 2);
    const int right = static_cast<int>(centre.x + box.size().x / 2);
    const int middle = static_cast<int>(centre.x);
    struct Row {
        std::string text;
        int y0, y1;
    };
    std::vector<Row> rows;
    for (const auto& child : box.children())
        if (auto* l = child->get<Label>(); l && child->activeSelf()) {
            const Vec2 c = child->worldCenter();
            rows.push_back({l->text(), static_cast<int>(c.y - child->size().y / 2 + 4),
                            static_cast<int>(c.y + child->size().y / 2 - 4)});
        }
    auto rowOf = [&](const std::string& text) {
        for (const auto& r : rows)
            if (r.text == text)
                return r;
        ADD_FAILURE() << "no line " << text;
        return Row{};
    };

    // Own lines: yellow, nothing on the left half, ending near the right edge.
    for (const char* own : {"ok", "thanks! let us win this one"}) {
        SCOPED_TRACE(own);
        const Row r = rowOf(own);
        const Spread yellow = spread(shot, Tint::Yellow, left, right, r.y0, r.y1);
        EXPECT_GT(yellow.count, 20);
        EXPECT_GT(yellow.x0, middle - (std::string(own).size() > 10 ? 200 : 0));
        EXPECT_GT(yellow.x1, right - 30);
        EXPECT_EQ(spread(shot, Tint::Blue, left, right, r.y0, r.y1).count, 0);
    }
    // Others' lines: the name in white from the left edge, then the text in blue after it.
    for (const char* other : {"watch the tens", "you too"}) {
        SCOPED_TRACE(other);
        const Row r = rowOf(other);
        const Spread white = spread(shot, Tint::White, left, right, r.y0, r.y1);
        const Spread blue = spread(shot, Tint::Blue, left, right, r.y0, r.y1);
        EXPECT_GT(white.count, 20);
        EXPECT_GT(blue.count, 20);
        EXPECT_LT(white.x0, left + 30);
        EXPECT_GT(blue.x0, white.x1 - 4) << "the text comes after the name";
        EXPECT_LT(blue.x1, middle + 120);
        EXPECT_EQ(spread(shot, Tint::Yellow, left, right, r.y0, r.y1).count, 0);
    }

    // A long talk: an own line too long for one row wraps, each row on the right edge; the
    // oldest lines leave at the top and the scroll-up button comes up.
    line("B2", "bob", "one more");
    line("C3", "cat", "and another");
    line("A1", "ann", "this line of mine is far too long to fit on a single row of the window");
    run(0.6);
    shot = shoot("chat_long.png");
    EXPECT_TRUE(node("GameSceneHUD/Canvas/ChatWindow/Panel/ScrollUpButton").activeSelf());
    int ownRows = 0;
    for (const auto& child : box.children()) {
        auto* l = child->get<Label>();
        if (!l || !child->activeSelf() || l->color() != Color::rgb(255, 235, 4))
            continue;
        const Vec2 c = child->worldCenter();
        const Spread yellow = spread(shot, Tint::Yellow, left, right, static_cast<int>(c.y - 10),
                                     static_cast<int>(c.y + 10));
        EXPECT_GT(yellow.x1, right - 30) << l->text();
        EXPECT_LT(c.y + child->size().y / 2, centre.y + box.size().y / 2 + 1) << "inside the box";
        ++ownRows;
    }
    EXPECT_GE(ownRows, 3) << "the long line takes two rows, and \"ok\" is still in view";

    // Closed, the window leaves the hand and the middle of the table as they were.
    hud->ShowChatWindow();
    run(1);
    EXPECT_FALSE(popup().showingChatWindow());
    shoot("chat_closed.png");
}
