// The chat core in-process, on manual clocks, and the chat link over it: what the game's chat
// client runs on in tests and headless players. Every operation and event passes the wire
// encoding on its way, as over a socket. Links deliver events only when polled, in arrival
// order. Tickets for any user come from the service's own signer.
#pragma once

#include "ChatCore.h"
#include "net/ChatLink.h"

#include <deque>
#include <map>
#include <memory>

namespace mindi::test {

class InProcessChatLink;

class InProcessChat final : public chat::ChatSink {
public:
    InProcessChat();
    // A service that checks tickets with this key (the account service's own) and whose wall
    // clock starts at `wallStartMs` (milliseconds since the epoch).
    InProcessChat(const backend::TicketSigner::Key& key, std::int64_t wallStartMs);
    ~InProcessChat() override;

    // A new link to this service (owned by the caller, outlived by the service).
    std::unique_ptr<InProcessChatLink> link();
    // A session ticket the service accepts, for `user`, valid for `lifetimeSeconds`.
    std::string ticket(const std::string& user, std::int64_t lifetimeSeconds = 3600) const;
    // Moves the clocks to `seconds` and lets the service time out silent connections.
    void advanceTo(double seconds);
    chat::ChatCore& core() { return *mCore; }

    void deliver(std::span<const chat::ConnectionId> to, const chat::Event& event) override;
    void close(chat::ConnectionId connection) override;

private:
    friend class InProcessChatLink;
    relay::ManualClock mClock;
    relay::ManualClock mWall;
    backend::TicketSigner mSigner;
    chat::MemoryBroker mBroker;
    std::unique_ptr<chat::ChatCore> mCore;
    std::map<chat::ConnectionId, InProcessChatLink*> mLinks;
    chat::ConnectionId mNext = 1;
};

class InProcessChatLink final : public ChatLink {
public:
    InProcessChatLink(InProcessChat& service, chat::ConnectionId id) : mService(service), mId(id) {}
    ~InProcessChatLink() override;

    bool open(std::string& error) override;
    void send(const chat::Operation& op) override;
    void poll(const std::function<void(const chat::Event&)>& onEvent) override;
    void close() override;

    // The link drops: the service sees the connection lost (a killed client).
    void lose() { close(); }
    // The connection breaks under a live client: the service sees it lost and the client hears
    // of it at its next poll, as over a socket.
    void breakConnection();
    // A silent link sends the service no sign of life (a suspended or hung client).
    void setSilent(bool silent) { mSilent = silent; }

private:
    friend class InProcessChat;
    InProcessChat& mService;
    chat::ConnectionId mId;
    bool mOpen = false;
    bool mSilent = false;
    bool mBroken = false; // the inbox holds the last events; closed once they are taken
    std::deque<std::string> mInbox; // encoded events
};

} // namespace mindi::test
