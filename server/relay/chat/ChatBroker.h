// Where the chat core's messages meet: a channel broker carries published channel messages,
// private messages and status changes between the chat nodes interested in them, and keeps
// what a node joining later needs (channel history, users' last status).
//
// A node says which topics it wants (a channel, a user's private messages, a user's status)
// and publishes on topics; the broker hands each message to every node subscribed to its
// topic, in publish order per topic. Reads (history, status) answer through a callback on the
// node's own thread, at once or later, and never after the node has detached. MemoryBroker
// does all this inside one process, answering at once; a Redis pub/sub broker (topics as Redis
// channels, history as capped lists, status as a hash) can take its place when chat spans
// several relay nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace mindi::chat {

enum class TopicKind : std::uint8_t { Channel, User, Status };

struct Topic {
    TopicKind kind = TopicKind::Channel;
    std::string name; // the channel name, or the user id
    auto operator<=>(const Topic&) const = default;
};

struct ChatLine {
    std::string sender;
    std::string text;
    bool operator==(const ChatLine&) const = default;
};

// One message between nodes. Channel and User topics carry `line` (a User topic's line is a
// private message to that user); Status topics carry the user's new status.
struct BrokerMessage {
    Topic topic;
    ChatLine line;
    std::int32_t status = 0;
    std::string statusMessage;
    bool gotMessage = false;
};

class BrokerNode {
public:
    virtual ~BrokerNode() = default;
    virtual void onBrokerMessage(const BrokerMessage& message) = 0;
};

class ChannelBroker {
public:
    using HistoryReply = std::function<void(std::vector<ChatLine> lines)>;
    using PresenceReply = std::function<void(std::int32_t status, std::string message)>;

    virtual ~ChannelBroker() = default;

    virtual void subscribe(const Topic& topic, BrokerNode& node) = 0;
    virtual void unsubscribe(const Topic& topic, BrokerNode& node) = 0;
    // Hands the message to every node subscribed to its topic (the publisher too, when it is).
    virtual void publish(const BrokerMessage& message) = 0;

    // The last `keep` lines of a channel are kept for later subscribers.
    virtual void remember(const std::string& channel, const ChatLine& line, std::size_t keep) = 0;
    // Up to `count` of the latest lines of a channel, oldest first.
    virtual void history(BrokerNode& node, const std::string& channel, std::size_t count, HistoryReply reply) = 0;
    // This node no longer follows the channel; once no node does, its history goes.
    virtual void forget(const std::string& channel) = 0;

    // A user's last published status (0, offline, when none is known).
    virtual void setPresence(const std::string& user, std::int32_t status, const std::string& message) = 0;
    virtual void presence(BrokerNode& node, const std::string& user, PresenceReply reply) = 0;

    // The node leaves: its subscriptions and any answers still owed to it are dropped.
    virtual void detach(BrokerNode& node) = 0;
};

class MemoryBroker final : public ChannelBroker {
public:
    void subscribe(const Topic& topic, BrokerNode& node) override;
    void unsubscribe(const Topic& topic, BrokerNode& node) override;
    void publish(const BrokerMessage& message) override;
    void remember(const std::string& channel, const ChatLine& line, std::size_t keep) override;
    void history(BrokerNode& node, const std::string& channel, std::size_t count, HistoryReply reply) override;
    void forget(const std::string& channel) override;
    void setPresence(const std::string& user, std::int32_t status, const std::string& message) override;
    void presence(BrokerNode& node, const std::string& user, PresenceReply reply) override;
    void detach(BrokerNode& node) override;

    // What the broker holds for a user now (0 and no message when nothing).
    std::pair<std::int32_t, std::string> presenceOf(const std::string& user) const;

    std::size_t topicCount() const { return mNodes.size(); }
    std::size_t historyChannels() const { return mHistory.size(); }
    std::size_t presenceCount() const { return mPresence.size(); }

private:
    std::map<Topic, std::vector<BrokerNode*>> mNodes;
    std::unordered_map<std::string, std::deque<ChatLine>> mHistory;
    std::unordered_map<std::string, std::pair<std::int32_t, std::string>> mPresence;
    std::vector<BrokerNode*> mScratch;
};

} // namespace mindi::chat
