/*
 * Passes messages between nodes in one process by calling them directly, and keeps channel history
 * and user status in maps. Calls nest: publish() runs the receivers, and history() and presence()
 * run the reply, before they return. A topic's entry is erased with its last node, so a topic
 * present in the map has a subscriber, which forget() depends on.
 */
#include "ChatBroker.h"

#include <algorithm>

namespace mindi::chat {

void MemoryBroker::subscribe(const Topic& topic, BrokerNode& node)
{
    // Creates the list on first use; a node already in it is not added again, so it gets each
    // message once.
    auto& nodes = mNodes[topic];
    if (std::find(nodes.begin(), nodes.end(), &node) == nodes.end())
        nodes.push_back(&node);
}

void MemoryBroker::unsubscribe(const Topic& topic, BrokerNode& node)
{
    auto it = mNodes.find(topic);
    if (it == mNodes.end())
        return;
    std::erase(it->second, &node);
    if (it->second.empty())
        mNodes.erase(it);
}

void MemoryBroker::publish(const BrokerMessage& message)
{
    auto it = mNodes.find(message.topic);
    if (it == mNodes.end())
        return;
    // With one receiver no copy is needed: the list is not touched after the call, even if the
    // node unsubscribes during it.
    if (it->second.size() == 1) {
        it->second.front()->onBrokerMessage(message);
        return;
    }
    // A node may change its subscriptions while it handles the message.
    std::vector<BrokerNode*> nodes = it->second;
    for (BrokerNode* node : nodes)
        node->onBrokerMessage(message);
}

void MemoryBroker::remember(const std::string& channel, const ChatLine& line, std::size_t keep)
{
    // Returns before the lookup below would create an empty history.
    if (keep == 0)
        return;
    auto& lines = mHistory[channel];
    lines.push_back(line);
    // With `keep` 3 and three lines stored, the new line makes four and the oldest goes.
    while (lines.size() > keep)
        lines.pop_front();
}

void MemoryBroker::history(BrokerNode&, const std::string& channel, std::size_t count, HistoryReply reply)
{
    auto it = mHistory.find(channel);
    if (it == mHistory.end()) {
        reply({});
        return;
    }
    const auto& lines = it->second;
    // Asking for 10 of 4 lines gives 4; the range then starts n lines before the end, which keeps
    // the order oldest first.
    std::size_t n = std::min(count, lines.size());
    reply(std::vector<ChatLine>(lines.end() - static_cast<std::ptrdiff_t>(n), lines.end()));
}

// A node must unsubscribe before calling this, or its own subscription keeps the history alive.
void MemoryBroker::forget(const std::string& channel)
{
    // Another node may still hold the channel.
    if (!mNodes.contains(Topic{TopicKind::Channel, channel}))
        mHistory.erase(channel);
}

void MemoryBroker::setPresence(const std::string& user, std::int32_t status, const std::string& message)
{
    // presenceOf() answers the same for a missing user, so nothing is lost by not storing this
    // state.
    if (status == 0 && message.empty())
        mPresence.erase(user);
    else
        mPresence[user] = {status, message};
}

void MemoryBroker::presence(BrokerNode&, const std::string& user, PresenceReply reply)
{
    auto [status, message] = presenceOf(user);
    reply(status, std::move(message));
}

std::pair<std::int32_t, std::string> MemoryBroker::presenceOf(const std::string& user) const
{
    auto it = mPresence.find(user);
    return it == mPresence.end() ? std::pair<std::int32_t, std::string>{0, {}} : it->second;
}

void MemoryBroker::detach(BrokerNode& node)
{
    for (auto it = mNodes.begin(); it != mNodes.end();) {
        std::erase(it->second, &node);
        // erase() returns the next entry, so the walk goes on after a topic loses its last node.
        it = it->second.empty() ? mNodes.erase(it) : std::next(it);
    }
}

} // namespace mindi::chat
