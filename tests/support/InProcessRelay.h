// The relay core in-process, on a manual clock, and the relay link over it: what the game's
// relay client runs on in tests and headless players. Every operation and event passes the
// wire encoding on its way, as over a socket, so the codec is exercised too. Links deliver
// events only when polled, in arrival order.
#pragma once

#include "RelayCore.h"
#include "net/RelayLink.h"

#include <deque>
#include <map>
#include <memory>

namespace mindi::test {

class InProcessLink;

class InProcessRelay final : public relay::EventSink {
public:
    InProcessRelay();
    ~InProcessRelay() override;

    // A new link to this relay (owned by the caller, outlived by the relay).
    std::unique_ptr<InProcessLink> link();
    // Moves the relay's clock to `seconds` and lets it time out silent connections.
    void advanceTo(double seconds);
    relay::RelayCore& core() { return mCore; }
    relay::ManualClock& clock() { return mClock; }

    void deliver(std::span<const relay::ConnectionId> to, const relay::Event& event) override;
    void close(relay::ConnectionId connection) override;

private:
    friend class InProcessLink;
    relay::ManualClock mClock;
    relay::MemoryRoomDirectory mDirectory;
    relay::RelayCore mCore{mClock, mDirectory, *this};
    std::map<relay::ConnectionId, InProcessLink*> mLinks;
    relay::ConnectionId mNext = 1;
};

class InProcessLink final : public RelayLink {
public:
    InProcessLink(InProcessRelay& relay, relay::ConnectionId id) : mRelay(relay), mId(id) {}
    ~InProcessLink() override;

    bool open(std::string& error) override;
    void send(const relay::Operation& op) override;
    void poll(const std::function<void(const relay::Event&)>& onEvent) override;
    void close() override;

    relay::ConnectionId id() const { return mId; }
    // The link drops: the relay sees the connection lost (a killed client).
    void lose();
    bool isOpen() const { return mOpen; }
    bool hasPending() const { return !mInbox.empty(); }
    // A silent link sends the relay no sign of life (a suspended or hung client).
    void setSilent(bool silent) { mSilent = silent; }

private:
    friend class InProcessRelay;
    InProcessRelay& mRelay;
    relay::ConnectionId mId;
    bool mOpen = false;
    bool mSilent = false;
    std::deque<std::string> mInbox; // encoded events
};

} // namespace mindi::test
