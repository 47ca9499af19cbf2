#include "app/RelayClient.h"

#include "app/Options.h"
#include "engine/AppContext.h"
#include "engine/Log.h"
#include "net/PhotonManager.h"
#include "net/RelaySocketLink.h"

#include <cstdlib>
#include <memory>

namespace mindi {

namespace {

struct RelayClient {
    std::unique_ptr<RelaySocketLink> link;
    std::unique_ptr<PhotonManager> client;
    RoutineHandle pump;
};

// Every frame while the link is open; a look twice a second otherwise, so a run that never
// goes online keeps its idle time.
Routine pumpRoutine(PhotonManager* client)
{
    for (;;) {
        client->update();
        if (client->linkOpen())
            co_await nextFrame();
        else
            co_await wait(0.5);
    }
}

} // namespace

std::string relayUrlFor(const Options& options)
{
    if (!options.relay.empty())
        return options.relay;
    if (const char* env = std::getenv("MINDI_RELAY_URL"); env && *env)
        return env;
    return DEFAULT_RELAY_URL;
}

void connectRelayClient(AppContext& ctx, const Options& options)
{
    ContextScope scope(ctx);
    RelayClient& r = ctx.getOrCreate<RelayClient>();
    if (r.client)
        return;
    std::string error;
    const std::string url = relayUrlFor(options);
    if (!parseRelayUrl(url, error)) {
        Log::report("the relay address cannot be used: " + error);
        return;
    }
    r.link = std::make_unique<RelaySocketLink>(url);
    r.client = std::make_unique<PhotonManager>(*r.link);
    r.pump = ctx.scheduler().start(&r, pumpRoutine(r.client.get()));
}

void disconnectRelayClient(AppContext& ctx)
{
    ContextScope scope(ctx);
    RelayClient* r = ctx.find<RelayClient>();
    if (!r || !r->client)
        return;
    ctx.scheduler().stopAll(r);
    r->client->leaveRoomAndDisconnect();
    r->client.reset();
    r->link.reset();
}

} // namespace mindi
