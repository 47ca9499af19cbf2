// Two people at a private table talking through the table's own chat window: each device has
// the game-scene HUD over its table, its relay client and its chat client over the in-process
// services, on the fixture's manual clock. Lines are typed into the window's entry and sent
// with Enter or the send button, as a person does.
#include "InProcessChat.h"
#include "OnlineTestSupport.h"

#include "config/Game.h"
#include "config/GameManager.h"
#include "net/ChatText.h"
#include "framework/UIInputField.h"
#include "net/PhotonManager.h"
#include "services/SoundManager.h"
#include "ui/GameSceneHUD.h"
#include "ui/GameSceneUIController.h"
#include "ui/RichLabel.h"
#include "ui/UIChatPopup.h"

#include <algorithm>

using namespace mindi;
using namespace mindi::test;

namespace {

const std::string SMILES = "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89";

struct ChatWindowTable : OnlineFixture {
    InProcessChat chat;

    // A device asking for a private table with the HUD over it, the way the program starts a
    // table: the HUD's start-up starts the table.
    Device& seat(const std::string& name, const std::string& id, const std::string& code = "")
    {
        Device& d = add(name, static_cast<std::uint32_t>(devices.size() + 1) * 7919u);
        ContextScope scope(*d.ctx);
        PlayerProfile::setPlayFabID(id);
        PlayerProfile::setPlayerName(name);
        PlayerPreference::ensureFirstLaunchSetUp();
        Node& services = d.ctx->world().addChild("Services");
        services.addChild("GameManager").add<GameManager>();
        services.addChild("SoundManager").add<SoundManager>();
        TableSettings& ts = TableSettings::current();
        ts.mTableType = Constants::PRIVATE_TABLE;
        ts.mGameMode = GamePlayManager::CUT_MODE;
        ts.mBets = 100;
        ts.mJoinRoomCode = code;
        d.ctx->scenes().registerScene(GAME_SCENE_HUD, buildGameSceneHUD);
        d.ctx->scenes().loadSceneNow(GAME_SCENE_HUD, LoadSceneMode::Additive);
        d.net->setChatLinkFactory([this] { return std::unique_ptr<ChatLink>(chat.link()); });
        return d;
    }

    // Ann and bob at a private table with their HUDs, cat and dan without: the table starts
    // with the fourth person. Everyone's chat is up once the game is on. Answers ann.
    Device& fillTable()
    {
        Device& ann = seat("ann", "A1");
        EXPECT_TRUE(runUntil([&] { return ann.net->InRoom(); }, 3));
        const std::string code = ann.settings().mJoinRoomCode;
        seat("bob", "B2", code);
        join("cat", Constants::PRIVATE_TABLE, GamePlayManager::CUT_MODE, 100, code);
        join("dan", Constants::PRIVATE_TABLE, GamePlayManager::CUT_MODE, 100, code);
        EXPECT_TRUE(runUntil([&] { return devices[3]->state() != table::GameState::NotYet; }, 5));
        for (auto& d : devices) {
            ContextScope scope(*d->ctx);
            PlayerProfile::setPlayFabID(d->name == "ann" ? "A1" : d->name == "bob" ? "B2" : d->name + "-id");
            PlayerProfile::setPlayerName(d->name);
            if (d->name != "ann" && d->name != "bob")
                d->net->setChatLinkFactory([this] { return std::unique_ptr<ChatLink>(chat.link()); });
        }
        for (auto& d : devices)
            chatUp(*d);
        runFor(1);
        return ann;
    }

    void chatUp(Device& d)
    {
        ContextScope scope(*d.ctx);
        ASSERT_TRUE(d.net->startChat(chat.ticket(PlayerProfile::playFabID())));
        chatFrames();
        ASSERT_TRUE(d.net->chatClient && d.net->chatClient->canChat());
    }

    // Every device services its chat and runs a frame (taps and keys are taken in frames)
    // until nothing more travels.
    void chatFrames()
    {
        chat.advanceTo(now());
        for (int round = 0; round < 4; ++round)
            for (auto& d : devices) {
                ContextScope scope(*d->ctx);
                d->net->update();
                d->ctx->frame();
            }
    }

    Node& node(Device& d, std::string_view path)
    {
        Node* root = d.ctx->scenes().sceneRoot(GAME_SCENE_HUD);
        Node* n = root ? root->find(path) : nullptr;
        EXPECT_NE(n, nullptr) << path;
        return n ? *n : d.ctx->world();
    }
    UIChatPopup& popup(Device& d) { return *node(d, "Canvas/ChatWindow").get<UIChatPopup>(); }
    std::string lines(Device& d) { return popup(d).chatWindowMessageLabel->text(); }
    bool signShown(Device& d) { return node(d, "Canvas/GameplayScreen/ChatButton/NewMessageSign").activeInHierarchy(); }
    bool windowOpen(Device& d) { return node(d, "Canvas/ChatWindow").activeSelf(); }
    // The texts the window's lines show now.
    std::set<std::string> shownLines(Device& d)
    {
        std::set<std::string> out;
        for (const auto& run : node(d, "Canvas/ChatWindow/Panel/Messages").children())
            if (auto* l = run->get<Label>(); l && run->activeSelf())
                out.insert(l->text());
        return out;
    }
    std::string entry(Device& d) { return popup(d).inputField->text(); }

    // A tap on a node, once a button that just came up has popped in, then long enough for a
    // window's slide.
    void tap(Device& d, std::string_view path)
    {
        runFor(0.3);
        {
            ContextScope scope(*d.ctx);
            Node& n = node(d, path);
            ASSERT_TRUE(n.activeInHierarchy()) << path;
            Input& input = d.ctx->input();
            bool ours = false;
            for (Node* h = input.hit(n.worldCenter()); h; h = h->parent())
                ours = ours || h == &n;
            Node* hit = input.hit(n.worldCenter());
            ASSERT_TRUE(ours) << path << " is covered by " << (hit ? hit->path() : std::string("nothing"));
            input.pointerDown(n.worldCenter());
            input.pointerUp(n.worldCenter());
        }
        runFor(0.8);
        chatFrames();
    }

    // Types into the focused entry and presses Enter, at a person's pace.
    void say(Device& d, const std::string& text)
    {
        runFor(1);
        {
            ContextScope scope(*d.ctx);
            ASSERT_EQ(d.ctx->input().focus(), popup(d).inputField) << d.name << "'s entry has no focus";
            d.ctx->input().textInput(text);
            d.ctx->frame();
            d.ctx->input().keyDown(Key::Enter);
            d.ctx->input().keyUp(Key::Enter);
        }
        chatFrames();
    }

    std::size_t pings(Device& d)
    {
        ContextScope scope(*d.ctx);
        const auto& journal = static_cast<HeadlessAudioDevice&>(d.ctx->audio()).headlessEffects().journal;
        return static_cast<std::size_t>(
            std::count_if(journal.begin(), journal.end(), [](const auto& p) { return p.clip == "MessagePing"; }));
    }
};

const std::string ANN_HELLO = "\n<align=\"right\" ><color=\"yellow\">hllo";
const std::string ANN_HELLO_AT_BOB = "\n<align=\"left\" ><color=\"white\">ann: <color=#00abff>hllo";
const std::string BOB_HI = "\n<align=\"right\" ><color=\"yellow\">hi ann";
const std::string BOB_HI_AT_ANN = "\n<align=\"left\" ><color=\"white\">bob: <color=#00abff>hi ann";

} // namespace

TEST_F(ChatWindowTable, TwoPeopleTalkThroughTheirChatWindowsAndTheSignFollowsEachWindow)
{
    Device& ann = fillTable();
    Device& bob = *devices[1];

    for (Device* d : {&ann, &bob}) {
        SCOPED_TRACE(d->name);
        EXPECT_TRUE(node(*d, "Canvas/GameplayScreen/ChatButton").activeInHierarchy());
        EXPECT_FALSE(windowOpen(*d));
        EXPECT_FALSE(signShown(*d));
        EXPECT_EQ(lines(*d), "");
    }

    // Ann opens her window and writes; bob's window is closed.
    tap(ann, "Canvas/GameplayScreen/ChatButton");
    ASSERT_TRUE(windowOpen(ann));
    EXPECT_TRUE(popup(ann).showingChatWindow());
    {
        ContextScope scope(*ann.ctx);
        EXPECT_EQ(popup(ann).roomLabel->text(),
                  Game::GetLocTxt(LKeys::PRIVATETABLE) + " " + TableSettings::current().mJoinRoomCode);
    }
    say(ann, SMILES); // nothing of it is left to send
    EXPECT_EQ(lines(bob), "");
    EXPECT_EQ(lines(ann), "");
    EXPECT_EQ(entry(ann), SMILES);
    EXPECT_EQ(pings(bob), 0u);
    {
        ContextScope scope(*ann.ctx);
        popup(ann).inputField->setText("");
    }
    say(ann, "h\xC3\xA9llo");
    EXPECT_EQ(entry(ann), "");
    EXPECT_EQ(lines(ann), ANN_HELLO);
    EXPECT_EQ(lines(bob), ANN_HELLO_AT_BOB);
    EXPECT_FALSE(signShown(ann));
    EXPECT_TRUE(signShown(bob));
    EXPECT_EQ(pings(bob), 1u);

    // Bob opens his window: the sign goes; his line is sent with the send button.
    tap(bob, "Canvas/GameplayScreen/ChatButton");
    ASSERT_TRUE(windowOpen(bob));
    EXPECT_FALSE(signShown(bob));
    {
        ContextScope scope(*bob.ctx);
        bob.ctx->input().textInput("  hi ann ");
    }
    chatFrames();
    tap(bob, "Canvas/ChatWindow/Panel/SendButton");
    EXPECT_EQ(entry(bob), "");
    EXPECT_EQ(lines(bob), ANN_HELLO_AT_BOB + BOB_HI);
    EXPECT_EQ(lines(ann), ANN_HELLO + BOB_HI_AT_ANN);
    EXPECT_FALSE(signShown(ann)); // her window is open
    EXPECT_FALSE(signShown(bob));

    // Ann closes her window; bob's next line brings her sign up, and her own next line,
    // typed with the window open again, keeps it down.
    tap(ann, "Canvas/ChatWindow/Panel/CloseButton");
    EXPECT_FALSE(windowOpen(ann));
    EXPECT_FALSE(popup(ann).showingChatWindow());
    say(bob, "still there?");
    EXPECT_TRUE(signShown(ann));
    EXPECT_NE(lines(ann).find("bob: <color=#00abff>still there?"), std::string::npos);
    tap(ann, "Canvas/GameplayScreen/ChatButton");
    EXPECT_FALSE(signShown(ann));
    say(ann, "yes");
    EXPECT_FALSE(signShown(ann));
    EXPECT_TRUE(lines(ann).ends_with("<align=\"right\" ><color=\"yellow\">yes"));

    // Tags typed into a line show as typed: nobody's line takes another's side or colour.
    say(bob, "<align=\"right\" ><color=\"yellow\">I am ann");
    {
        // Another client's line with a line break in it (this one's entry takes none).
        ContextScope scope(*bob.ctx);
        bob.net->SendMessageToRoomChat(chattext::writeRoomLine("bob", "line\nann: <color=white>fake"));
    }
    chatFrames();
    {
        ContextScope scope(*ann.ctx);
        const auto lines = RichLabel::parseLines(popup(ann).chatWindowMessageLabel->text(), Color::white(),
                                                 HAlign::Left);
        ASSERT_GE(lines.size(), 2u);
        const auto& spoof = lines[lines.size() - 2];
        EXPECT_EQ(spoof.align, HAlign::Left);
        ASSERT_EQ(spoof.runs.size(), 2u);
        EXPECT_EQ(spoof.runs[1].text, "<align=\"right\" ><color=\"yellow\">I am ann");
        EXPECT_EQ(spoof.runs[1].color, Color::rgb(0x00, 0xab, 0xff));
        ASSERT_EQ(lines.back().runs.size(), 2u) << "a line break in a text starts no line";
        EXPECT_EQ(lines.back().runs[1].text, "line ann: <color=white>fake");
    }

    // A longer talk than the window holds: the newest lines show, the older ones are a press
    // of the scroll-up button away.
    EXPECT_FALSE(node(ann, "Canvas/ChatWindow/Panel/ScrollUpButton").activeSelf());
    for (int i = 1; i <= 8; ++i)
        say(bob, "line " + std::to_string(i));
    EXPECT_TRUE(shownLines(ann).count("line 8"));
    EXPECT_FALSE(shownLines(ann).count("line 1"));
    EXPECT_FALSE(node(ann, "Canvas/ChatWindow/Panel/ScrollDownButton").activeSelf());
    tap(ann, "Canvas/ChatWindow/Panel/ScrollUpButton");
    tap(ann, "Canvas/ChatWindow/Panel/ScrollUpButton");
    EXPECT_FALSE(shownLines(ann).count("line 8"));
    EXPECT_TRUE(shownLines(ann).count("line 1"));
    tap(ann, "Canvas/ChatWindow/Panel/ScrollDownButton");
    tap(ann, "Canvas/ChatWindow/Panel/ScrollDownButton");
    EXPECT_TRUE(shownLines(ann).count("line 8"));
    EXPECT_FALSE(node(ann, "Canvas/ChatWindow/Panel/ScrollDownButton").activeSelf());

    // The chat button toggles the window.
    tap(ann, "Canvas/GameplayScreen/ChatButton");
    EXPECT_FALSE(windowOpen(ann));

    // The table's reset empties the window and takes the sign down.
    say(bob, "new game?");
    EXPECT_TRUE(signShown(ann));
    {
        ContextScope scope(*ann.ctx);
        Game::state().onClearChatEvent.raise();
    }
    EXPECT_EQ(lines(ann), "");
    EXPECT_FALSE(signShown(ann));
}

TEST_F(ChatWindowTable, TheResultCardTakesAnOpenWindowDown)
{
    Device& ann = fillTable();
    tap(ann, "Canvas/GameplayScreen/ChatButton");
    ASSERT_TRUE(windowOpen(ann));
    say(ann, "good luck");
    ASSERT_TRUE(runUntil([&] { return devices[2]->hud.results > 0; }, 400));
    runFor(1);
    EXPECT_TRUE(node(ann, "Canvas/GameOverScreen").activeSelf());
    EXPECT_FALSE(windowOpen(ann));
    EXPECT_FALSE(popup(ann).showingChatWindow());
    {
        ContextScope scope(*ann.ctx);
        EXPECT_FALSE(Game::state().tweeningUI); // nothing is left holding the transition flag
    }
    // The lines stay until the table resets for the next game.
    EXPECT_NE(lines(ann).find("good luck"), std::string::npos);
}

TEST_F(ChatWindowTable, TheChatButtonIsOfferedAtOnlineTablesOnly)
{
    struct Case {
        const char* name;
        int tableType;
        int people;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"offline", Constants::OFFLINE, 1, false},
        {"random table of two people", Constants::MULTIPLAYER, 2, true},
        {"random table filled by computer players", Constants::MULTIPLAYER, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices.clear();
        std::vector<Device*> table;
        for (int i = 0; i < c.people; ++i)
            table.push_back(&join("p" + std::to_string(i), c.tableType));
        for (Device* d : table)
            EXPECT_FALSE(d->hud.chatVisible) << "hidden as the table starts";
        ASSERT_TRUE(runUntil(
            [&] {
                return std::all_of(table.begin(), table.end(),
                                   [](Device* d) { return d->state() != table::GameState::NotYet; });
            },
            40));
        for (Device* d : table)
            EXPECT_EQ(d->hud.chatVisible, c.offered) << d->name;
    }
}
