// The notification panels and the friends window as the player sees them, drawn offscreen: in
// the main menu and over a table. Each picture is checked to show its panel, and written to
// MINDI_SHOT_DIR for a person to look at.
#include "InProcessRelay.h"
#include "IntroFixture.h"
#include "SdlTestSupport.h"

#include "account/PlayFabManager.h"
#include "config/TableSettings.h"
#include "framework/UIButton.h"
#include "net/PhotonManager.h"
#include "sdl/SdlWindow.h"
#include "table/GamePlayManager.h"
#include "table/GameScene4P.h"
#include "ui/GameSceneHUD.h"
#include "ui/GameSceneUIController.h"
#include "ui/intro/TableFriends.h"
#include "ui/intro/UIFriendsPanel.h"
#include "ui/intro/UINotificationPanels.h"

#include <cstdlib>
#include <filesystem>

using namespace mindi;
using namespace mindi::test;

namespace {

// Adds an offscreen window to the intro fixture so tests can compare pixels. The usual order is a
// plain picture first, then an event, then a second picture, with the difference counted inside
// one panel's rectangle.
struct NotificationShots : IntroFixture {
    std::unique_ptr<SdlWindow> window;

    void SetUp() override
    {
        SdlWindowOptions options;
        options.offscreen = true;
        auto opened = SdlWindow::open(ctx, options);
        // A fatal failure here keeps the test body from running, so the tests may use `window`
        // without checking it.
        ASSERT_TRUE(opened.ok()) << opened.error();
        window = std::move(opened.value());
    }
    // Closes the window while the context it was opened on still exists.
    void TearDown() override { window.reset(); }

    // Writes the canvas as it is now; answers its pixels.
    SurfacePtr shoot(const std::string& name)
    {
        // The environment variable wins over the default folder set at build time.
        const char* env = std::getenv("MINDI_SHOT_DIR");
        const std::filesystem::path dir = env ? env : MINDI_SHOT_DIR_DEFAULT;
        std::filesystem::create_directories(dir);
        // A picture that cannot be written fails the test without stopping it, and the pixels are
        // still returned for the comparison.
        EXPECT_TRUE(window->screenshot(dir / (name + ".png")).ok());
        return window->capture();
    }

    // How many pixels of the node's rectangle differ between two pictures.
    int changedIn(SDL_Surface* before, SDL_Surface* after, Node& n)
    {
        const Vec2 c = n.worldCenter();
        const Vec2 s = n.size();
        int changed = 0;
        // Looks at a grid of samples: 4 pixels are left off at the edges and every third pixel is
        // read both ways. A card of 300 by 90 well inside the picture gives 98 by 28, or 2744
        // samples, so the thresholds in the tests count samples, not area. The range is clipped to
        // `before`, so `after` must be at least as large. Colours within 12 of each other count as
        // equal.
        for (int y = std::max(0, static_cast<int>(c.y - s.y / 2) + 4);
             y < std::min(before->h, static_cast<int>(c.y + s.y / 2) - 4); y += 3)
            for (int x = std::max(0, static_cast<int>(c.x - s.x / 2) + 4);
                 x < std::min(before->w, static_cast<int>(c.x + s.x / 2) - 4); x += 3)
                if (!near(pixelAt(before, x, y), pixelAt(after, x, y), 12))
                    ++changed;
        return changed;
    }

    // Runs 0.3 seconds past the slide, so the picture shows the panel at rest rather than halfway
    // in.
    void raise(Event<std::string>& event, const std::string& text)
    {
        event.raise(text);
        run(UINotificationPanel::SLIDE_TIME + 0.3);
    }

    // The table scenes with the friends window the online tables add to their HUD.
    void registerTableScenes()
    {
        // This only registers the builders; it has to come before loadTable(), which loads the
        // scenes by these names.
        ctx.scenes().registerScene(Game::GAMESCENENAME, [](Node& root) { buildGameScene4P(root); });
        ctx.scenes().registerScene(Game::GAMESCENEHUDNAME, [](Node& root) {
            buildGameSceneHUD(root);
            addTableFriends(root);
        });
    }
    // From the menu to the table, as the game goes there.
    void loadTable()
    {
        // The two Single loads replace what was there, and the HUD is added on top. It must come
        // last, since a Single load after it would remove it.
        ctx.scenes().loadSceneNow(Game::INTROSCENENAME, LoadSceneMode::Single);
        ctx.scenes().loadSceneNow(Game::GAMESCENENAME, LoadSceneMode::Single);
        ctx.scenes().loadSceneNow(Game::GAMESCENEHUDNAME, LoadSceneMode::Additive);
    }
    // Null when the HUD scene is not loaded, so callers check it before use.
    Node* hudCanvas() { return ctx.world().find(std::string(Game::GAMESCENEHUDNAME) + "/Canvas"); }
};

TEST_F(NotificationShots, ThePanelsInTheMainMenu)
{
    knownPlayer("Marta");
    launch();
    run(1);
    // Taken before the first event, because both later pictures are compared with this one.
    SurfacePtr before = shoot("menu_plain");
    auto& game = Game::state();
    raise(game.onFriendRequestEvent, R"({"sender":"B2","senderName":"Bob"})");
    // The notice takes plain text, while the two request events carry JSON.
    raise(game.onGameNotificationEvent, "Bob " + Game::GetLocTxt(LKeys::ISONLINE));
    SurfacePtr shot = shoot("menu_friend_request_and_notice");
    EXPECT_GT(changedIn(before.get(), shot.get(), at("Canvas/FriendRequestPanel/Root/Card")), 200);
    EXPECT_GT(changedIn(before.get(), shot.get(), at("Canvas/GameNoticePanel/Root/Card")), 100);
    EXPECT_EQ(text("Canvas/FriendRequestPanel/Root/Card/Message"),
              "Bob " + Game::GetLocTxt(LKeys::SENDINGFREIENDREQUEST));

    // The friend request is turned away first, so the next picture shows the game request without
    // it; the last check makes sure its root is inactive.
    at("Canvas/FriendRequestPanel").get<UIFriendRequestPanel>()->Reject();
    run(UINotificationPanel::SLIDE_TIME + 0.2);
    raise(game.onGameRequestEvent,
          R"({"gameMode":101,"roomName":"MindiRoom_4821","senderName":"Bob","senderID":"B2"})");
    shot = shoot("menu_game_request");
    EXPECT_GT(changedIn(before.get(), shot.get(), at("Canvas/GameRequestPanel/Root/Card")), 200);
    EXPECT_FALSE(at("Canvas/FriendRequestPanel/Root").activeSelf());
}

TEST_F(NotificationShots, ThePanelsAndTheFriendsWindowAtATable)
{
    knownPlayer("Marta");
    registerTableScenes();
    InProcessRelay relay;
    auto link = relay.link();
    PhotonManager net(*link);
    // The flag is the online state: Bob is online and Chandra is not. The friends list handed over
    // later has no such flag, so Bob's row gets its colour from here.
    net.playfabFriends = {{"B2", "Bob", true}, {"C3", "Chandra", false}};
    TableSettings::current().mTableType = Constants::OFFLINE;
    loadTable();
    run(8);
    Node* canvas = hudCanvas();
    ASSERT_NE(canvas, nullptr);
    // All later pictures are compared with this one, so whatever else moves behind a card counts
    // as a change too.
    SurfacePtr before = shoot("table_plain");

    auto& game = Game::state();
    raise(game.onFriendRequestEvent, R"({"sender":"B2","senderName":"Bob"})");
    raise(game.onGameRequestEvent,
          R"({"gameMode":101,"roomName":"MindiRoom_4821","senderName":"Bob","senderID":"B2"})");
    raise(game.onGameNotificationEvent, Game::GetLocTxt(LKeys::INVITESENT) + " Chandra");
    SurfacePtr shot = shoot("table_panels");
    // One picture has to show the three panels together, so a panel hidden behind another would
    // fail its count.
    for (const char* panel : {"FriendRequestPanel", "GameRequestPanel", "GameNoticePanel"}) {
        SCOPED_TRACE(panel);
        Node* card = canvas->find(std::string(panel) + "/Root/Card");
        ASSERT_NE(card, nullptr);
        EXPECT_GT(changedIn(before.get(), shot.get(), *card), 100);
    }

    // The friends window over the table, rows coloured by what the chat knew.
    auto* controller = canvas->get<GameSceneUIController>();
    ASSERT_NE(controller, nullptr);
    canvas->find("FriendRequestPanel")->get<UIFriendRequestPanel>()->Reject();
    canvas->find("GameRequestPanel")->get<UIGameRequestPanel>()->Reject();
    run(UINotificationPanel::SLIDE_TIME + 3.5);
    controller->ShowWindow(UIWindows::FriendsWindow);
    run(0.8);
    auto* friends = canvas->find("FriendsWindow")->get<UIFriendsPanel>();
    // The list is handed over directly, without a request to the account service. Bob is first in
    // it, so he is Row_0.
    friends->OnFriendsReceived(true, {{"B2", "Bob", "3"}, {"C3", "Chandra", "7"}});
    run(0.5);
    shot = shoot("table_friends_window");
    auto* row = canvas->find("FriendsWindow/Card/List/Content/Row_0")->get<UIFriendItem>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->challengeButton->node().activeInHierarchy());
    EXPECT_EQ(row->onlineStatusIcon->color(), row->onlineColor);
    EXPECT_GT(changedIn(before.get(), shot.get(), row->challengeButton->node()), 100);
}

TEST_F(NotificationShots, AtAPrivateTableTheFriendsButtonShowsWhileThePlayerWaitsInTheRoom)
{
    knownPlayer("Marta");
    registerTableScenes();
    InProcessRelay relay;
    auto link = relay.link();
    PhotonManager net(*link);
    TableSettings::current().mTableType = Constants::PRIVATE_TABLE;
    // With no code to join by, the player creates the room; the code is read back from the same
    // field further down.
    TableSettings::current().mJoinRoomCode.clear();
    loadTable();
    Node* canvas = hudCanvas();
    ASSERT_NE(canvas, nullptr);
    Node* button = canvas->find("GameplayScreen/FriendsButton");
    ASSERT_NE(button, nullptr);
    // Messages move in update() and the scene reacts in step(), so both run in each round. The
    // limit of 64 keeps a room that never opens from hanging the test, and the check after the
    // loop reports it.
    for (int i = 0; i < 64 && !net.InRoom(); ++i) {
        net.update();
        step();
    }
    ASSERT_TRUE(net.InRoom());
    run(1);
    EXPECT_TRUE(button->activeInHierarchy());
    shoot("table_private_room_code");
    // The creator joins and waits for friends: the button stays within reach.
    ASSERT_TRUE(DialogBox::showingDialog());
    run(0.6);
    // In this dialog the button named NoButton is the one that joins the room.
    Node* join = canvas->find("DialogBox/Dialog/DialogPanel/Box/NoButton");
    ASSERT_NE(join, nullptr);
    ctx.input().pointerDown(join->worldCenter());
    ctx.input().pointerUp(join->worldCenter());
    run(1.5);
    shoot("table_private_waiting");
    EXPECT_TRUE(button->activeInHierarchy());
    // The topmost node at the button's centre may be a child such as its label, so the search
    // climbs through the parents until it meets the button. With nothing hit, the loop does not
    // run and the check fails.
    Node* hit = ctx.input().hit(button->worldCenter());
    bool ours = false;
    for (Node* h = hit; h; h = h->parent())
        ours = ours || h == button;
    EXPECT_TRUE(ours) << "covered by " << (hit ? hit->path() : "nothing");

    // Three friends come by the code: with the seats full the button goes.
    const std::string code = TableSettings::current().mJoinRoomCode;
    ASSERT_EQ(code.size(), 4u);
    // The order is for destruction: the manager goes first, then the link it refers to, then the
    // context.
    struct Friend {
        std::unique_ptr<AppContext> ctx;
        std::unique_ptr<InProcessLink> link;
        std::unique_ptr<PhotonManager> net;
    };
    // Sized once and never grown, so references to the elements stay valid.
    std::vector<Friend> friends(3);
    for (std::size_t i = 0; i < friends.size(); ++i) {
        Friend& f = friends[i];
        f.ctx = std::make_unique<AppContext>(AppOptions::manual());
        // Inside this scope TableSettings::current() belongs to the friend, so setting the code
        // leaves the player's own settings alone. Without it the friends would all write to the
        // player's context.
        ContextScope friendScope(*f.ctx);
        TableSettings::current().mTableType = Constants::PRIVATE_TABLE;
        TableSettings::current().mJoinRoomCode = code;
        f.link = relay.link();
        f.net = std::make_unique<PhotonManager>(*f.link);
        f.net->setPlayerIdentity("friend" + std::to_string(i), "");
        f.net->Connect();
    }
    // The player and three friends make four. Each friend is updated in its own context, and that
    // scope closes before the player's manager and scene run in theirs.
    for (int i = 0; i < 64 && net.CurrentRoomPlayerCount() < 4; ++i) {
        for (Friend& f : friends) {
            ContextScope friendScope(*f.ctx);
            f.net->update();
        }
        net.update();
        step();
    }
    ASSERT_EQ(net.CurrentRoomPlayerCount(), 4);
    // One more frame lets the HUD act on the full room before the button is checked.
    step();
    EXPECT_FALSE(button->activeInHierarchy());
    // Managers and links are released inside their own contexts, the manager first because it
    // holds a reference to the link.
    for (Friend& f : friends) {
        ContextScope friendScope(*f.ctx);
        f.net.reset();
        f.link.reset();
    }

    // Away from the room it stays hidden.
    net.LeaveRoom();
    // The button is already hidden by the full seats; these rounds check that leaving the room
    // does not bring it back.
    for (int i = 0; i < 8; ++i) {
        net.update();
        step();
    }
    EXPECT_FALSE(button->activeInHierarchy());
}

} // namespace
