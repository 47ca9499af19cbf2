/*
 * Joins client links to a RelayCore in the same process through a map from connection id to link.
 * Operations reach the core within send, while events wait as bytes in the inbox of each addressed
 * open link until poll. A link enters the map in open and leaves it when either side closes, but
 * the core is told of a loss only when the link closes first.
 */
#include "InProcessRelay.h"

#include <cmath>

namespace mindi::test {

InProcessRelay::InProcessRelay() = default;

InProcessRelay::~InProcessRelay()
{
    for (auto& [id, link] : mLinks)
        link->mOpen = false;
}

std::unique_ptr<InProcessLink> InProcessRelay::link() { return std::make_unique<InProcessLink>(*this, mNext++); }

void InProcessRelay::advanceTo(double seconds)
{
    auto ms = static_cast<std::int64_t>(std::llround(seconds * 1000));
    // An earlier or equal target leaves the clock alone; the heard calls and the tick still
    // follow.
    if (ms > mClock.nowMs())
        mClock.advance(ms - mClock.nowMs());
    // A live client's socket answers the relay's pings.
    for (auto& [id, link] : mLinks)
        if (link->mOpen && !link->mSilent)
            mCore.heard(id);
    mCore.tick();
}

void InProcessRelay::deliver(std::span<const relay::ConnectionId> to, const relay::Event& event)
{
    const std::string bytes = relay::encode(event);
    for (relay::ConnectionId id : to)
        if (auto it = mLinks.find(id); it != mLinks.end() && it->second->mOpen)
            it->second->mInbox.push_back(bytes);
}

void InProcessRelay::close(relay::ConnectionId connection)
{
    // The link keeps what it has received (the Disconnected event) until it is polled.
    mLinks.erase(connection);
}

InProcessLink::~InProcessLink()
{
    if (mOpen)
        close();
}

bool InProcessLink::open(std::string& /*error*/)
{
    mOpen = true;
    // The map entry comes first: an event sent while the core opens the connection would otherwise
    // find no link.
    mRelay.mLinks[mId] = this;
    mRelay.mCore.open(mId);
    return true;
}

void InProcessLink::send(const relay::Operation& op)
{
    // A link the relay has closed stays open until its owner closes it, so the map is checked too.
    if (!mOpen || !mRelay.mLinks.count(mId))
        return;
    auto decoded = relay::decodeOperation(relay::encode(op));
    if (decoded)
        mRelay.mCore.handle(mId, *decoded.value);
}

void InProcessLink::poll(const std::function<void(const relay::Event&)>& onEvent)
{
    while (mOpen && !mInbox.empty()) {
        std::string bytes = std::move(mInbox.front());
        mInbox.pop_front();
        if (auto ev = relay::decodeEvent(bytes))
            onEvent(*ev.value);
    }
}

void InProcessLink::close()
{
    if (!mOpen)
        return;
    mOpen = false;
    mInbox.clear();
    if (mRelay.mLinks.erase(mId))
        mRelay.mCore.lost(mId);
}

void InProcessLink::lose() { close(); }

} // namespace mindi::test
