/*
 * Runs one chat session over a ChatLink: operations go out through sendIfConnected, and events
 * come back through service, which has to be called repeatedly. connect takes over the link and
 * sends the session ticket; the EvAuthenticated answer moves the state to ConnectedToFrontEnd.
 * onEvent updates the user id, channels and state before telling the listener. A held mLink marks
 * a session as running, and ended drops it for both an incoming EvDisconnected and a local
 * disconnect.
 */
#include "net/ChatClient.h"

#include "engine/Log.h"

namespace mindi {

namespace {

// Merges one lambda per event type into a single visitor, so an event type without a handler fails
// to compile.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

ChatClient::~ChatClient()
{
    // Closes without a state change or a listener call.
    if (mLink)
        mLink->close();
}

bool ChatClient::connect(std::unique_ptr<ChatLink> link, const std::string& sessionTicket)
{
    if (mLink || !link)
        return false;
    std::string error;
    // On failure the link is dropped and mLink stays null, so connect can be tried again.
    if (!link->open(error)) {
        Log::warning("chat: " + error);
        return false;
    }
    mLink = std::move(link);
    mUserId.clear();
    mChannels.clear();
    mFriends.clear();
    setState(ChatState::Connecting);
    mLink->send(chat::OpAuthenticate{sessionTicket});
    return true;
}

void ChatClient::service()
{
    if (!mLink)
        return;
    // A handler may disconnect, or send more, while the batch is handled.
    std::vector<chat::Event> batch;
    // Events are copied out first, because ended destroys the link, which must not happen inside
    // its own poll.
    mLink->poll([&](const chat::Event& ev) { batch.push_back(ev); });
    for (const chat::Event& ev : batch) {
        if (!mLink)
            break;
        onEvent(ev);
    }
}

void ChatClient::onEvent(const chat::Event& ev)
{
    std::visit(
        Overloaded{
            [&](const chat::EvAuthenticated& e) {
                mUserId = e.userId;
                setState(ChatState::ConnectedToFrontEnd);
                mListener.onConnected();
            },
            [&](const chat::EvSubscribed& e) {
                mChannels.insert(e.channels.begin(), e.channels.end());
                mListener.onSubscribed(e.channels);
            },
            [&](const chat::EvUnsubscribed& e) {
                for (const std::string& c : e.channels)
                    mChannels.erase(c);
                mListener.onUnsubscribed(e.channels);
            },
            [&](const chat::EvMessages& e) { mListener.onGetMessages(e.channel, e.senders, e.texts); },
            [&](const chat::EvPrivateMessage& e) { mListener.onPrivateMessage(e.sender, e.text, e.to); },
            [&](const chat::EvStatus& e) { mListener.onStatusUpdate(e.user, e.status, e.gotMessage, e.message); },
            [&](const chat::EvOperationFailed& e) { mListener.onOperationFailed(e.message); },
            [&](const chat::EvPong&) {},
            [&](const chat::EvDisconnected& e) { ended(e.cause, e.reason); },
        },
        ev);
}

void ChatClient::ended(chat::DisconnectCause cause, const std::string& reason)
{
    if (mLink) {
        mLink->close();
        // Dropped before the listener hears of it, so onDisconnected may call connect, which
        // refuses while a link is held.
        mLink.reset();
    }
    mChannels.clear();
    setState(ChatState::Disconnected);
    mListener.onDisconnected(cause, reason);
}

void ChatClient::disconnect()
{
    if (!mLink)
        return;
    setState(ChatState::Disconnecting);
    // Does not wait for an answer; the session ends locally right after the send.
    mLink->send(chat::OpDisconnect{});
    ended(chat::DisconnectCause::DisconnectByClientLogic, "");
}

void ChatClient::setState(ChatState state)
{
    if (mState == state)
        return;
    mState = state;
    mListener.onChatStateChange(state);
}

bool ChatClient::sendIfConnected(const chat::Operation& op)
{
    if (!canChat())
        return false;
    // True means handed to the link; a refusal arrives later as EvOperationFailed.
    mLink->send(op);
    return true;
}

bool ChatClient::subscribe(const std::vector<std::string>& channels, std::int32_t historyLength)
{
    return sendIfConnected(chat::OpSubscribe{channels, historyLength});
}

bool ChatClient::unsubscribe(const std::vector<std::string>& channels)
{
    return sendIfConnected(chat::OpUnsubscribe{channels});
}

bool ChatClient::publishMessage(const std::string& channel, const std::string& message)
{
    return sendIfConnected(chat::OpPublish{channel, message});
}

bool ChatClient::sendPrivateMessage(const std::string& to, const std::string& message)
{
    return sendIfConnected(chat::OpPrivateMessage{to, message});
}

bool ChatClient::addFriends(const std::vector<std::string>& users)
{
    if (!sendIfConnected(chat::OpAddFriends{users}))
        return false;
    // Unlike mChannels, which changes when the subscription event arrives, the friends change as
    // soon as the operation is sent.
    mFriends.insert(users.begin(), users.end());
    return true;
}

bool ChatClient::removeFriends(const std::vector<std::string>& users)
{
    if (!sendIfConnected(chat::OpRemoveFriends{users}))
        return false;
    for (const std::string& u : users)
        mFriends.erase(u);
    return true;
}

bool ChatClient::setOnlineStatus(std::int32_t status, std::optional<std::string> message)
{
    return sendIfConnected(chat::OpSetStatus{status, std::move(message)});
}

} // namespace mindi
