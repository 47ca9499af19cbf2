#include "protocol/Relay.h"
#include "engine/AppContext.h"

#include <gtest/gtest.h>

namespace mindi {
namespace {

// Four devices can share a process; a ping report of one must not refresh another's screens.
TEST(RelayEvents, EachDeviceHasItsOwnPingReport)
{
    AppContext first{AppOptions::manual()};
    AppContext second{AppOptions::manual()};
    int firstPing = -1;
    int secondPing = -1;
    {
        ContextScope scope(first);
        RelayEvents::current().onPhotonPingBroadcastEvent.add([&](int ping) { firstPing = ping; });
    }
    {
        ContextScope scope(second);
        RelayEvents::current().onPhotonPingBroadcastEvent.add([&](int ping) { secondPing = ping; });
        RelayEvents::current().onPhotonPingBroadcastEvent.raise(87);
    }
    EXPECT_EQ(secondPing, 87);
    EXPECT_EQ(firstPing, -1);
}

} // namespace
} // namespace mindi
