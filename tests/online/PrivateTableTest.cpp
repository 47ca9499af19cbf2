// Private tables: the room code, joining by code, the share text, the start with the fourth
// person, and the rematch accepted or refused.
#include "OnlineTestSupport.h"

#include "config/Game.h"

using namespace mindi;
using namespace mindi::test;

namespace {

// Each test body is a member of a class derived from this one, so it reads host and code directly.
// Both are filled in by createRoom(), which has to run before any test uses them: until then host
// is null and code is empty.
struct PrivateTable : OnlineFixture {
    Device* host = nullptr;
    std::string code;

    // Joins without a room code, which makes this device the creator, then copies the code from
    // its settings once it is in the room. The ASSERT leaves only this helper when it fails: the
    // calling test goes on, with code still empty.
    void createRoom(int mode = GamePlayManager::CUT_MODE, int bet = 100)
    {
        host = &join("ann", Constants::PRIVATE_TABLE, mode, bet);
        ASSERT_TRUE(runUntil([&] { return host->net->InRoom(); }, 2));
        code = host->settings().mJoinRoomCode;
    }

    // Looks the text up inside the first device's context, so at least one device must have joined
    // before this is called.
    std::string loc(LKeys key)
    {
        ContextScope scope(*devices.front()->ctx);
        return Game::GetLocTxt(key);
    }

    // The defaults, HIDE_MODE and 500, differ on purpose from createRoom()'s CUT_MODE and 100. A
    // joiner who ends up with the creator's values can only have taken them from the room.
    Device& friendJoins(const std::string& name, const std::string& withCode, int mode = GamePlayManager::HIDE_MODE,
                        int bet = 500)
    {
        return join(name, Constants::PRIVATE_TABLE, mode, bet, withCode);
    }
};

} // namespace

TEST_F(PrivateTable, TheCreatorGetsAFourDigitCodeToShare)
{
    createRoom();
    // Stops the test on a wrong length, because std::stoi below throws on an empty string.
    ASSERT_EQ(code.size(), 4u);
    EXPECT_GE(std::stoi(code), 1000);
    EXPECT_LE(std::stoi(code), 9998);
    EXPECT_EQ(host->net->CurrentRoomName(), "MindiRoom_" + code);
    EXPECT_EQ(host->table->lastDialogTitle(), loc(LKeys::PRIVATETABLE));
    EXPECT_EQ(host->table->lastDialog(), loc(LKeys::SHAREROOMCODE) + ":" + code);
    EXPECT_TRUE(host->table->mSharing);
    EXPECT_TRUE(host->settings().mPrivateRoomCreated);
    // The room came before the "creating" text's delay ran out: that text never follows the code.
    runFor(1);
    EXPECT_FALSE(host->table->mShowingProgress);

    // This scope lasts to the end of the test, so the dialog answer, the shared text and the pause
    // below also run in the host's context.
    ContextScope scope(*host->ctx);
    const std::string text = GamePlayManager::shareText(code);
    // rfind with position 0 can only match at the very start, so this is a prefix test: whatever
    // follows the last line is left open.
    EXPECT_EQ(text.rfind("Hey let's play Mindi. Please use this code " + code + " to play Mindi with me.\n"
                         "Tap on 'Play with Friends' and select 'Join Room' to enter the Room code. \n\n"
                         "You can download the app from here:\n",
                         0),
              0u);
    host->table->answerRoomCodeDialog(true);
    auto* platform = dynamic_cast<DesktopPlatform*>(&host->ctx->platform());
    ASSERT_NE(platform, nullptr);
    ASSERT_EQ(platform->sharedTexts().size(), 1u);
    // Looks for the text inside what was shared, so the platform may put more around it.
    EXPECT_NE(platform->sharedTexts().front().find(text), std::string::npos);

    // Sharing takes the person away from the game for a while: two minutes are allowed and
    // nobody is told.
    host->table->handlePause(true);
    EXPECT_FLOAT_EQ(host->table->mBgTimeOut, 120);
    // The counter covers the whole test: neither creating the room, sharing the code nor pausing
    // sent a table message.
    EXPECT_EQ(relay.core().counters().messagesIn, 0u);
}

TEST_F(PrivateTable, AWrongCodeIsRefusedAndTheJoinerIsAskedToCheckIt)
{
    createRoom();
    // The room code is random, so the wrong one is chosen after it is known. If the room got 1234
    // the joiner tries 4321, otherwise 1234.
    const std::string wrong = code == "1234" ? "4321" : "1234";
    Device& bob = friendJoins("bob", wrong);
    runFor(1);
    EXPECT_FALSE(bob.net->InRoom());
    EXPECT_EQ(bob.table->lastDialog(), loc(LKeys::PLSVERIFYCODE));
    // The refused code is also cleared from the joiner's settings.
    EXPECT_TRUE(bob.settings().mJoinRoomCode.empty());
}

TEST_F(PrivateTable, TheFourthFriendStartsTheTableAndEveryonePlaysTheCreatorsGame)
{
    createRoom(GamePlayManager::CUT_MODE, 100);
    friendJoins("bob", code);
    friendJoins("cat", code);
    // Longer than the 24 s after which a random table fills up with computer players, so a private
    // table that did the same would be caught here.
    runFor(30);
    for (auto& d : devices)
        EXPECT_EQ(d->state(), table::GameState::NotYet) << "three people never start a private table";
    friendJoins("dan", code);
    // Devices are numbered in the order they joined: ann is 0, bob 1, cat 2 and dan 3.
    ASSERT_TRUE(runUntil([&] { return devices[3]->state() != table::GameState::NotYet; }, 2));
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    for (auto& d : devices) {
        SCOPED_TRACE(d->name);
        EXPECT_EQ(d->settings().mBets, 100) << "joiners play for the room's stake";
        EXPECT_EQ(d->settings().mGameMode, GamePlayManager::CUT_MODE) << "and in the creator's mode";
        EXPECT_EQ(d->table->coreRefusals(), 0);
        EXPECT_EQ(d->hud.last.scores, devices[0]->hud.last.scores);
    }
}

TEST_F(PrivateTable, ARematchEveryoneAcceptsStartsTheNextGame)
{
    createRoom(GamePlayManager::HIDE_MODE);
    for (const char* name : {"bob", "cat", "dan"})
        friendJoins(name, code);
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    // Two people ask at nearly the same moment: only the first request is broadcast.
    {
        // Each device acts inside its own context. The braces end one scope before the next
        // device's begins.
        ContextScope scope(*devices[2]->ctx);
        devices[2]->table->sendRematchRequest();
    }
    {
        ContextScope scope(*devices[3]->ctx);
        devices[3]->table->sendRematchRequest();
    }
    // Both requests are sent before time moves on, and only now are they delivered.
    runFor(0.1);
    const std::string requester = devices[2]->name;
    // Dan (3) is among those who see cat's request, although he asked too. Cat (2) made the
    // request and does not answer it.
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(devices[i]->name);
        EXPECT_EQ(devices[i]->table->lastDialog(), " " + requester + " has requested for a rematch");
        ContextScope scope(*devices[i]->ctx);
        devices[i]->table->answerRematch(true);
    }
    // Waits for a second result on every device, so the next game is played to its end as well.
    ASSERT_TRUE(runUntil([&] { return allResults(2); }, 400));
    for (auto& d : devices) {
        SCOPED_TRACE(d->name);
        EXPECT_EQ(d->hud.results, 2);
        EXPECT_EQ(d->table->coreRefusals(), 0);
        EXPECT_EQ(d->hud.last.scores, devices[0]->hud.last.scores);
    }
}

TEST_F(PrivateTable, ARefusedRematchEndsTheTableForEverybodyWithOneMessage)
{
    createRoom();
    for (const char* name : {"bob", "cat", "dan"})
        friendJoins(name, code);
    ASSERT_TRUE(runUntil([&] { return allResults(); }, 400));
    {
        ContextScope scope(*devices[0]->ctx);
        devices[0]->table->sendRematchRequest();
    }
    runFor(0.1);
    // Two people accept before dan refuses, which shows that a single refusal outweighs the
    // acceptances already given.
    for (int i : {1, 2}) {
        ContextScope scope(*devices[i]->ctx);
        devices[i]->table->answerRematch(true);
    }
    {
        ContextScope scope(*devices[3]->ctx);
        devices[3]->table->answerRematch(false);
    }
    runFor(1);
    EXPECT_TRUE(devices[3]->settings().mQuitting) << "the refusing person goes back to the menu";
    EXPECT_FALSE(devices[3]->net->InRoom());
    for (int i : {0, 1, 2}) {
        SCOPED_TRACE(devices[i]->name);
        EXPECT_EQ(devices[i]->table->lastDialogTitle(), loc(LKeys::REMATCHDECLINED));
        EXPECT_EQ(devices[i]->table->lastDialog(), "dan rejected the rematch request");
        // Still one result: no second game was played.
        EXPECT_EQ(devices[i]->hud.results, 1);
    }
    // A later departure shows nothing more.
    devices[1]->gone = true;
    devices[1]->link->lose();
    runFor(1);
    // Bob has left by now, yet the dialog still names dan's refusal.
    EXPECT_EQ(devices[0]->table->lastDialog(), "dan rejected the rematch request");
}

TEST_F(PrivateTable, AFriendLeavingMidGameEndsTheTableForTheOthersOnce)
{
    createRoom();
    for (const char* name : {"bob", "cat", "dan"})
        friendJoins(name, code);
    // Dan joined last, so once his game is live the departure below falls in the middle of play.
    ASSERT_TRUE(runUntil([&] { return devices[3]->table->coreLive(); }, 60));
    devices[2]->gone = true;
    devices[2]->link->lose();
    runFor(0.5);
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(devices[i]->name);
        EXPECT_EQ(devices[i]->table->lastDialogTitle(), loc(LKeys::OPPONENTLEFT));
        EXPECT_EQ(devices[i]->table->lastDialog(), "cat left the table");
    }
    // A second person leaves. If that were announced too, the dialog checked below would name dan
    // instead of cat.
    devices[3]->gone = true;
    devices[3]->link->lose();
    runFor(0.5);
    EXPECT_EQ(devices[0]->table->lastDialog(), "cat left the table") << "a later departure shows nothing more";
}
