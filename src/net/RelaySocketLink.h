// The game's link to a relay over a WebSocket (ws://host:port/path): one worker thread owns
// the socket, writes the queued operations one frame at a time and reads events into an inbox
// that poll() empties on the caller's thread. Whatever ends the connection (a refused or
// failed connect, a lost socket, a close by the relay, a frame that does not decode, a full
// outgoing queue) arrives as one final EvDisconnected with a cause the table's dialogs know.
//
// A join may be answered with a redirect to the relay node that holds the room. The link then
// opens that node alongside the first, repeats Connect, the keep-alive, the lobby and the
// player properties there and joins the room by name; on success it moves over and closes the
// first, so the caller only sees the join succeed. A redirect is followed only to a ws://
// address and only as the answer to the link's own pending join; one that loops, a node that
// cannot be reached or refuses, or a detour that takes too long gives the join's ordinary
// refusal, and the link stays on the node it was on.
#pragma once

#include "RelayLink.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mindi {

struct RelayUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string path = "/";
};

// Parses ws://host[:port][/path]; nothing with a reason in `error` when the text is not one.
std::optional<RelayUrl> parseRelayUrl(std::string_view url, std::string& error);

struct RelaySocketOptions {
    std::size_t maxQueuedOperations = 4096;       // operations waiting for the socket
    std::size_t maxQueuedBytes = 4 * 1024 * 1024; // and their encoded bytes
    std::size_t maxEventBytes = 4 * 1024 * 1024;  // the largest event frame accepted
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds closeTimeout{500}; // how long close() waits for the relay's answer
    std::chrono::milliseconds redirectTimeout{8000}; // a redirected join's whole detour
};

class RelaySocketLink final : public RelayLink {
public:
    explicit RelaySocketLink(std::string url, RelaySocketOptions options = {});
    ~RelaySocketLink() override;
    RelaySocketLink(const RelaySocketLink&) = delete;
    RelaySocketLink& operator=(const RelaySocketLink&) = delete;

    bool open(std::string& error) override;
    void send(const relay::Operation& op) override;
    void poll(const std::function<void(const relay::Event&)>& onEvent) override;
    void close() override;

    // Where the link is connected now (after a redirect, the node that holds the room).
    const std::string& url() const { return mCurrentUrl; }

private:
    class Worker;
    // The other node while a redirected join is on its way there.
    struct Detour {
        std::shared_ptr<Worker> worker;
        std::string url;
        std::chrono::steady_clock::time_point deadline;
    };

    void remember(const relay::Operation& op);
    // Takes a redirect for the pending join; false when it must be refused.
    bool follow(const relay::EvRedirect& redirect);
    // Handles the detour's events; true once it has ended (either way).
    bool pollDetour(const std::function<void(const relay::Event&)>& onEvent);
    void endDetour(bool joined, relay::ErrorCode code, std::string message,
                   const std::function<void(const relay::Event&)>& onEvent);
    void retire(std::shared_ptr<Worker> worker);
    void reap(bool wait);

    std::string mUrl;
    std::string mCurrentUrl;
    RelaySocketOptions mOptions;
    std::shared_ptr<Worker> mWorker;
    std::optional<Detour> mDetour;
    std::vector<std::shared_ptr<Worker>> mRetired; // closing in the background
    bool mClosed = false;

    // What a move to another node repeats there.
    std::optional<relay::OpConnect> mHello;
    std::optional<relay::OpJoinLobby> mLobby;
    std::optional<relay::OpSetKeepAlive> mKeepAlive;
    relay::Properties mOwnProperties; // as the relay keeps them between rooms
    std::optional<relay::Operation> mPendingJoin;
    std::vector<std::string> mVisited; // nodes this join was sent to
    std::vector<std::string> mHeld;    // frames sent while the detour runs, for where it ends
};

} // namespace mindi
