// The game's chat client: one connection to the chat service, serviced on the main thread
// every frame. It proves the player's identity with the account service's session ticket,
// then offers channels (subscribe, unsubscribe, publish), private messages, a friend list
// whose statuses the service reports, and the player's own online status. Everything the
// service says comes back through ChatClientListener, inside service().
//
// Operations made before the service has accepted the ticket, or after the connection ended,
// do nothing and answer false.
#pragma once

#include "net/ChatLink.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mindi {

enum class ChatState { Uninitialized, Connecting, ConnectedToFrontEnd, Disconnecting, Disconnected };

class ChatClientListener {
public:
    virtual ~ChatClientListener() = default;
    virtual void onConnected() {}
    virtual void onDisconnected(chat::DisconnectCause /*cause*/, const std::string& /*reason*/) {}
    virtual void onChatStateChange(ChatState /*state*/) {}
    virtual void onSubscribed(const std::vector<std::string>& /*channels*/) {}
    virtual void onUnsubscribed(const std::vector<std::string>& /*channels*/) {}
    // Lines of one channel, oldest first; `senders` are the user ids the service stamped.
    virtual void onGetMessages(const std::string& /*channel*/, const std::vector<std::string>& /*senders*/,
                               const std::vector<std::string>& /*messages*/)
    {}
    // Also called with the player's own private messages as sent (sender = own user id).
    virtual void onPrivateMessage(const std::string& /*sender*/, const std::string& /*message*/,
                                  const std::string& /*to*/)
    {}
    virtual void onStatusUpdate(const std::string& /*user*/, std::int32_t /*status*/, bool /*gotMessage*/,
                                const std::string& /*message*/)
    {}
    // The service refused one operation (the connection stays).
    virtual void onOperationFailed(const std::string& /*message*/) {}
};

class ChatClient {
public:
    explicit ChatClient(ChatClientListener& listener) : mListener(listener) {}
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    // Opens the link and sends the ticket; onConnected follows once the service accepts it.
    // False when a connection is already under way or the link cannot start.
    bool connect(std::unique_ptr<ChatLink> link, const std::string& sessionTicket);
    // Handles what has arrived; call once a frame on the main thread.
    void service();
    void disconnect();

    bool subscribe(const std::vector<std::string>& channels, std::int32_t historyLength = 0);
    bool unsubscribe(const std::vector<std::string>& channels);
    bool publishMessage(const std::string& channel, const std::string& message);
    bool sendPrivateMessage(const std::string& to, const std::string& message);
    bool addFriends(const std::vector<std::string>& users);
    bool removeFriends(const std::vector<std::string>& users);
    bool setOnlineStatus(std::int32_t status, std::optional<std::string> message = std::nullopt);

    ChatState state() const { return mState; }
    bool canChat() const { return mState == ChatState::ConnectedToFrontEnd; }
    // The user id the service accepted, empty before.
    const std::string& userId() const { return mUserId; }
    const std::set<std::string>& channels() const { return mChannels; }
    const std::set<std::string>& friends() const { return mFriends; }

private:
    bool sendIfConnected(const chat::Operation& op);
    void setState(ChatState state);
    void onEvent(const chat::Event& ev);
    void ended(chat::DisconnectCause cause, const std::string& reason);

    ChatClientListener& mListener;
    std::unique_ptr<ChatLink> mLink;
    ChatState mState = ChatState::Uninitialized;
    std::string mUserId;
    std::set<std::string> mChannels;
    std::set<std::string> mFriends;
};

} // namespace mindi
