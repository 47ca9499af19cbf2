// The relay client of an online run: the device's PhotonManager over a WebSocket link to the
// relay at --relay, then MINDI_RELAY_URL, then the loopback default. The link opens when a
// table first connects; when nothing answers at the loopback default then, the game starts
// mindi-relay itself (beside the game or in the build tree), shared by every local profile and
// stopping itself after ten idle minutes. The chat (the relay's /chat, from the login on) starts
// that relay too when its connect finds nothing listening and the account service is the local
// one, and its retries find it up; the relay
// always gets the local account service's ticket key file, which it reads at the first chat
// login even when the service makes it only later. The client takes what arrived once a frame,
// on the main thread.
#pragma once

#include <string>

namespace mindi {

class AppContext;
struct Options;

constexpr const char* DEFAULT_RELAY_URL = "ws://127.0.0.1:8460/";

std::string relayUrlFor(const Options& options);

// Makes the device's relay client and registers it as the table's transport.
void connectRelayClient(AppContext& ctx, const Options& options);
void disconnectRelayClient(AppContext& ctx);
// The link to the relay is open: the device sits at an online table or is on its way there.
bool relayLinkOpen(AppContext& ctx);

} // namespace mindi
