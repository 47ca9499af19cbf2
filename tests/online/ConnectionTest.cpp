// The connection's failures as the person sees them: the match that cannot start, and the
// disconnection dialog by its cause.
#include "OnlineTestSupport.h"

#include "config/Game.h"
#include "config/GameSkins.h"

using namespace mindi;
using namespace mindi::test;

namespace {
struct Connection : OnlineFixture {
    // The text is looked up with this device's context current, so the expected words come from
    // the same device whose dialog is being compared.
    std::string loc(Device& d, LKeys key)
    {
        ContextScope scope(*d.ctx);
        return Game::GetLocTxt(key);
    }
};
} // namespace

TEST_F(Connection, TheDisconnectionDialogSaysWhyByTheCause)
{
    using C = relay::DisconnectCause;
    struct Case {
        C cause;
        bool quitting;
        LKeys message; // LKeys::ERROR: no dialog
    };
    // C::None appears twice on purpose: with the same cause, only the quitting flag decides
    // whether a dialog is shown.
    const Case cases[] = {
        {C::ServerTimeout, false, LKeys::DISCONNECTEDFROMTABLE},
        {C::DisconnectByServerLogic, false, LKeys::DISCONNECTEDFROMTABLE},
        {C::None, false, LKeys::DISCONNECTEDFROMTABLE},
        {C::DisconnectByOperationLimit, false, LKeys::GOTDISCONNECTEDMSG},
        {C::None, true, LKeys::ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cause));
        // Each case gets a fresh device, so no dialog from the case before can satisfy or spoil
        // the check; the relay and the clock carry on.
        devices.clear();
        Device& a = join("ann", Constants::MULTIPLAYER);
        runFor(0.5);
        ASSERT_TRUE(a.net->InRoom());
        // Must be set before the drop, as the disconnection is handled in the run that follows it.
        a.settings().mQuitting = c.quitting;
        relay.core().drop(a.link->id(), c.cause, "test");
        runFor(0.1);
        EXPECT_FALSE(a.net->isConnected());
        if (c.message == LKeys::ERROR) {
            EXPECT_EQ(a.table->lastDialog(), "");
        } else {
            EXPECT_EQ(a.table->lastDialogTitle(), loc(a, LKeys::LEFTTABLE));
            EXPECT_EQ(a.table->lastDialog(), loc(a, c.message));
        }
    }
}

TEST_F(Connection, ARoomNameAlreadyTakenMeansTheMatchCannotStart)
{
    // The same generator draws the same room code on both devices.
    Device& a = join("ann", Constants::PRIVATE_TABLE, GamePlayManager::CUT_MODE, 100, "", 42);
    runFor(0.5);
    // A non-zero seed is used as given. Left at 0, the first device would get 7919 and the second
    // 15838, and the two would not draw the same code.
    Device& b = join("bob", Constants::PRIVATE_TABLE, GamePlayManager::CUT_MODE, 100, "", 42);
    runFor(0.5);
    ASSERT_TRUE(a.net->InRoom());
    EXPECT_FALSE(b.net->InRoom());
    EXPECT_EQ(b.table->lastDialog(), loc(b, LKeys::MATCHCANNOTSTART));
}

TEST_F(Connection, CreatingARoomOutsideTheLobbyIsRetriedThreeTimes)
{
    Device& a = join("ann", Constants::MULTIPLAYER);
    runFor(0.5);
    ASSERT_TRUE(a.net->InRoom());
    ASSERT_FALSE(a.net->isInLobby());
    ContextScope scope(*a.ctx);
    int refused = 0;
    // The handler is added to the events of the current context, so ann's scope has to be open
    // already.
    ScopedHandler<> count(TableNetEvents::current().onCannotStartGame, [&] { ++refused; });
    for (int attempt = 0; attempt < 3; ++attempt)
        a.net->CreateRoom("MindiRoom_1", 4);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(a.net->maxAttempts, 3);
    // Three refused calls pass without the event; the fourth is the first to raise it.
    a.net->CreateRoom("MindiRoom_1", 4);
    EXPECT_EQ(refused, 1);
}

TEST_F(Connection, TheVersionCheckComparesTheTitlesVersionWithTheRelaysMinimum)
{
    // add() builds the device without asking for a table, as the check needs no room.
    Device& a = add("ann", 1);
    ContextScope scope(*a.ctx);
    Game::state().photonRemoteGameVersion = -1;
    EXPECT_FALSE(a.net->CheckForNewVersion()) << "no minimum known";
    Game::state().photonRemoteGameVersion = GameSkinData::currentGameData().gameVersion();
    EXPECT_FALSE(a.net->CheckForNewVersion()) << "the same version is new enough";
    // Only a minimum above the title's version asks for an update: with version 10, a minimum of
    // 10 answers false and 11 answers true.
    Game::state().photonRemoteGameVersion = GameSkinData::currentGameData().gameVersion() + 1;
    EXPECT_TRUE(a.net->CheckForNewVersion());
    a.net->OpenStore();
    auto& platform = static_cast<DesktopPlatform&>(a.ctx->platform());
    ASSERT_FALSE(platform.openedURLs().empty());
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // id after it unchecked.
    EXPECT_EQ(platform.openedURLs().back().rfind("https://play.google.com/store/apps/details?id=", 0), 0u);
}
