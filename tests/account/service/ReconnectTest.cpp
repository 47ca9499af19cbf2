// A run that went on without the service logs in again by itself once the service is back,
// against the real service.
#include "ServiceDevice.h"

#include "framework/DialogBox.h"

#include <gtest/gtest.h>

using namespace mindi;
using namespace mindi::test;

namespace {

using ReconnectService = ServiceFixture;

TEST_F(ReconnectService, AKnownPlayerLogsInAgainAndTheAccountsDataReplacesTheLocalCopy)
{
    start();
    {
        // The account as another run of the device left it: 1300 coins, 7 games played.
        Device earlier("device-r", port());
        earlier.login();
        earlier.with([] {
            PlayerProfile::AddCoins(300);
            PlayerProfile::setGamesPlayed(7);
            return 0;
        });
        earlier.settle();
    }
    Device d("device-r", port());
    int setups = 0, logins = 0;
    d.with([&] {
        d.ctx->world().addChild("DialogBox").add<DialogBox>();
        PlayerPreference::setIsLoggedIn(true);
        PlayerPreference::setLoginType(LoginType::Guest);
        PlayerPreference::setCoins(900);
        d.manager->onPlayfabSetupCompleteEvent.add([&](bool ok) { setups += ok ? 1 : 0; });
        d.manager->onLoginEvent.add([&](bool) { ++logins; });
        return 0;
    });

    // Without a network nothing is tried.
    d.with([&] {
        static_cast<DesktopPlatform&>(d.ctx->platform()).overrideReachability(NetworkReachability::NotReachable);
        d.manager->Reconnect();
        static_cast<DesktopPlatform&>(d.ctx->platform())
            .overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        return 0;
    });
    EXPECT_EQ(d.manager->pendingRequests(), 0);

    d.with([&] {
        d.manager->Reconnect();
        // A second call while the first login is under way sends nothing more.
        d.manager->Reconnect();
        return 0;
    });
    EXPECT_EQ(d.manager->pendingRequests(), 1);
    d.settle();
    d.settle();
    EXPECT_TRUE(d.manager->loggedInToCurrentSession());
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(d.with([] { return PlayerProfile::totalCoins(); }), 1300);
    EXPECT_EQ(d.with([] { return PlayerPreference::coins(); }), 1300);
    EXPECT_EQ(d.with([] { return PlayerProfile::gamesPlayed(); }), 7);

    // Logged in, a reconnect has nothing to do.
    d.with([&] {
        d.manager->Reconnect();
        return 0;
    });
    EXPECT_EQ(d.manager->pendingRequests(), 0);
}

TEST_F(ReconnectService, ANewPlayerIsNotLoggedInBehindTheirBackAndAFailedTryStaysQuiet)
{
    start();
    const uint16_t gone = port();
    mProcess->terminate();
    for (bool known : {false, true}) {
        Device d("device-q", gone);
        int events = 0;
        d.with([&] {
            d.ctx->world().addChild("DialogBox").add<DialogBox>();
            PlayerPreference::setIsLoggedIn(known);
            PlayerPreference::setLoginType(LoginType::Guest);
            d.manager->onPlayfabSetupCompleteEvent.add([&](bool) { ++events; });
            d.manager->onLoginEvent.add([&](bool) { ++events; });
            d.manager->Reconnect();
            return 0;
        });
        EXPECT_EQ(d.manager->pendingRequests(), known ? 1 : 0) << known;
        d.settle();
        // The service is gone: no dialog, no login or set-up event, still not logged in.
        EXPECT_EQ(events, 0) << known;
        EXPECT_FALSE(d.with([] { return DialogBox::showingDialog(); })) << known;
        EXPECT_FALSE(d.manager->loggedInToCurrentSession());
    }
}

} // namespace
