/*
 * Runs a ChatCore in the same process and gives client links a direct path to it. A sent operation
 * is encoded, decoded and handled by the core at once, while the core's events wait as bytes in
 * the link's inbox until poll. The map from connection id to link is the state both sides share:
 * open adds an entry, and a close from either side or a broken connection removes it.
 */
#include "InProcessChat.h"

#include <cmath>

namespace mindi::test {

namespace {

// 2027-01-01 00:00 UTC: where the service's wall clock starts.
constexpr std::int64_t WALL_START_MS = 1'798'761'600'000;

backend::TicketSigner::Key testKey()
{
    backend::TicketSigner::Key key{};
    key.fill(0x5a);
    return key;
}

} // namespace

InProcessChat::InProcessChat() : InProcessChat(testKey(), WALL_START_MS) {}

InProcessChat::InProcessChat(const backend::TicketSigner::Key& key, std::int64_t wallStartMs) : mSigner(key)
{
    // Done before the core is built, so its first look at the wall clock already finds the start
    // time.
    mWall.advance(wallStartMs);
    mCore = std::make_unique<chat::ChatCore>(mClock, mWall, mSigner, mBroker, *this);
}

InProcessChat::~InProcessChat()
{
    for (auto& [id, link] : mLinks)
        link->mOpen = false;
    // mLinks is declared after mCore and would be destroyed before it. Resetting the core here
    // keeps the map alive for calls it may make to this sink as it goes.
    mCore.reset();
}

std::unique_ptr<InProcessChatLink> InProcessChat::link() { return std::make_unique<InProcessChatLink>(*this, mNext++); }

std::string InProcessChat::ticket(const std::string& user, std::int64_t lifetimeSeconds) const
{
    // The expiry is in seconds: at the default start, 1798761600 + 3600 = 1798765200. A negative
    // lifetime gives a ticket that has already run out.
    return mSigner.issue({1, user, mWall.nowMs() / 1000 + lifetimeSeconds});
}

void InProcessChat::advanceTo(double seconds)
{
    auto ms = static_cast<std::int64_t>(std::llround(seconds * 1000));
    // Time only moves forward, by the same step on both clocks. An earlier target moves neither,
    // but the links are still heard and the core still ticks.
    if (ms > mClock.nowMs()) {
        std::int64_t step = ms - mClock.nowMs();
        mClock.advance(step);
        mWall.advance(step);
    }
    // A live client's link pings while it is quiet.
    for (auto& [id, link] : mLinks)
        if (link->mOpen && !link->mSilent)
            mCore->heard(id);
    // Comes after the heard calls, so that a long jump does not time out links that are alive.
    mCore->tick();
}

void InProcessChat::deliver(std::span<const chat::ConnectionId> to, const chat::Event& event)
{
    const std::string bytes = chat::encode(event);
    for (chat::ConnectionId id : to)
        if (auto it = mLinks.find(id); it != mLinks.end() && it->second->mOpen)
            it->second->mInbox.push_back(bytes);
}

void InProcessChat::close(chat::ConnectionId connection)
{
    // The link keeps what it has received (the Disconnected event) until it is polled.
    mLinks.erase(connection);
}

InProcessChatLink::~InProcessChatLink()
{
    if (mOpen)
        close();
}

bool InProcessChatLink::open(std::string& /*error*/)
{
    mOpen = true;
    // Registered before the core learns of the connection, because deliver drops events for ids
    // that are not in the map.
    mService.mLinks[mId] = this;
    mService.mCore->open(mId);
    return true;
}

void InProcessChatLink::send(const chat::Operation& op)
{
    if (!mOpen || !mService.mLinks.contains(mId))
        return;
    auto decoded = chat::decodeOperation(chat::encode(op));
    if (decoded)
        mService.mCore->handle(mId, *decoded.value);
}

void InProcessChatLink::poll(const std::function<void(const chat::Event&)>& onEvent)
{
    // mOpen is checked again each round because onEvent may close the link, which also empties the
    // inbox; the bytes are therefore moved out before the call.
    while (mOpen && !mInbox.empty()) {
        std::string bytes = std::move(mInbox.front());
        mInbox.pop_front();
        if (auto ev = chat::decodeEvent(bytes))
            onEvent(*ev.value);
    }
    if (mBroken)
        mOpen = false;
}

void InProcessChatLink::breakConnection()
{
    if (!mOpen || mBroken)
        return;
    mBroken = true;
    // erase gives 0 when the service has already closed this connection, and the core is then not
    // told of a loss.
    if (mService.mLinks.erase(mId))
        mService.mCore->lost(mId);
    mInbox.push_back(chat::encode(chat::Event{chat::EvDisconnected{chat::DisconnectCause::Exception, "connection lost"}}));
}

void InProcessChatLink::close()
{
    if (!mOpen)
        return;
    mOpen = false;
    mInbox.clear();
    if (!mBroken && mService.mLinks.erase(mId))
        mService.mCore->lost(mId);
}

} // namespace mindi::test
