// The chat side of the relay client: the chat connection, its channels, friends' statuses and
// the private messages that carry friend requests, their answers and game challenges.
#include "net/PhotonManager.h"

#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "config/Game.h"
#include "config/GameSkins.h"
#include "engine/AppContext.h"
#include "net/ChatText.h"
#include "services/SoundManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace mindi {

namespace {

// The status sent for this player in onSubscribed, and the value onStatusUpdate compares friends
// with; another number counts as offline.
constexpr std::int32_t ONLINE = 2;

void log(const std::string& text) { Game::Log(text); }

// Lets onPrivateMessage match keywords in either case, so "accepted" is read as ACCEPTED. The cast
// to unsigned char is needed because toupper is undefined for a negative char, which bytes of
// non-ASCII text can be.
std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

void PhotonManager::setChatLinkFactory(std::function<std::unique_ptr<ChatLink>()> factory)
{
    mChatLinkFactory = std::move(factory);
    ContextScope scope(mCtx);
    // A login that came before the factory could not start a chat, since startChat refuses without
    // one; it is made up for here.
    if (PlayFabManager* pf = PlayFabManager::instance(); pf && !pf->sessionTicket().empty())
        InitPhotonChat();
}

// The game version is part of the name, so players on different versions end up in different
// channels.
std::string PhotonManager::friendsChannel() const
{
    ContextScope scope(mCtx);
    return std::string("friends_") + PRODUCT_NAME +
           std::to_string(GameSkinData::gameSkin()->currentGameData().gameVersion());
}

std::string PhotonManager::roomChannel() const
{
    ContextScope scope(mCtx);
    const std::string& room = Game::state().roomName.empty() ? joinedRoomName : Game::state().roomName;
    return std::string("roomChat_") + PRODUCT_NAME + room;
}

std::string PhotonManager::ownChatId() const
{
    // The service's stamp of this user; the profile's id before the service has answered.
    if (chatClient && !chatClient->userId().empty())
        return chatClient->userId();
    return PlayerProfile::playFabID();
}

// The current session ticket is preferred to the copy startChat kept, so a retry uses a ticket
// renewed in the meantime.
std::string PhotonManager::chatTicket() const
{
    if (PlayFabManager* pf = PlayFabManager::instance(); pf && !pf->sessionTicket().empty())
        return pf->sessionTicket();
    return mChatTicket;
}

void PhotonManager::InitPhotonChat()
{
    ContextScope scope(mCtx);
    if (chatClient || !Game::isConnectedToInternet()) {
        UpdatePlayfabFriends();
        // Without a network now, a logged-in player's chat is tried again later.
        if (!chatClient)
            scheduleChatRetry();
        return;
    }
    if (PlayFabManager* pf = PlayFabManager::instance(); pf && !pf->sessionTicket().empty())
        startChat(pf->sessionTicket());
}

// Returns false without changing anything when a chat already exists, no factory is set or the
// ticket is empty. True means the connection attempt is under way; channels are joined later, from
// onConnected.
bool PhotonManager::startChat(const std::string& sessionTicket)
{
    ContextScope scope(mCtx);
    if (chatClient || !mChatLinkFactory || sessionTicket.empty())
        return false;
    cancelChatRetry();
    // Stored before connecting, because scheduleChatRetry gives up when mChatTicket is empty or
    // didQuitApplication is set, and a failed connect below relies on it.
    mChatTicket = sessionTicket;
    didQuitApplication = false;
    log("InitPhotonChat " + GameSkinData::gameSkin()->currentGameData().photonChatID());
    // The session ticket proves who this is; the service stamps that user on everything sent.
    chatClient = std::make_unique<ChatClient>(static_cast<ChatClientListener&>(*this));
    if (!chatClient->connect(mChatLinkFactory(), sessionTicket)) {
        log("the chat connection could not start");
        // The client has to go before the retry is scheduled, as scheduleChatRetry does nothing
        // while one exists. The flag is cleared in case onDisconnected ran during connect(); left
        // set, it would make serviceChat drop the next client.
        chatClient.reset();
        mChatDisconnecting = false;
        scheduleChatRetry();
        return false;
    }
    return true;
}

void PhotonManager::scheduleChatRetry()
{
    // Only for a player still logged in, once at a time, never after the app quit.
    if (mChatRetry || chatClient || didQuitApplication || mChatTicket.empty() || !mChatLinkFactory)
        return;
    // This retry uses the current wait and the doubled one is kept for the next, up to the
    // longest. A first wait of 5 with a longest of 60, for example, would give 5, 10, 20, 40, 60,
    // 60.
    const double wait = mChatRetryWait;
    mChatRetryWait = std::min(wait * 2, CHAT_RETRY_LONGEST_SECONDS);
    mChatRetryAt = mCtx.scheduler().now() + wait;
    log("the chat is tried again in " + std::to_string(static_cast<int>(wait)) + " s");
    mChatRetry = mCtx.scheduler().after(this, wait, [this] {
        // Cleared first: a handle other than 0 means a retry is pending, and scheduleChatRetry,
        // called from here or from a failed startChat, would return at once.
        mChatRetry = 0;
        ContextScope scope(mCtx);
        if (chatClient || mChatTicket.empty())
            return;
        if (!Game::isConnectedToInternet()) {
            scheduleChatRetry();
            return;
        }
        startChat(chatTicket());
    });
}

// Leaves mChatRetryWait alone, so the doubling goes on across attempts until onConnected or
// StopChat sets it back.
void PhotonManager::cancelChatRetry()
{
    if (mChatRetry)
        mCtx.scheduler().cancel(mChatRetry);
    mChatRetry = 0;
}

std::optional<double> PhotonManager::chatRetryDue() const
{
    if (!mChatRetry)
        return std::nullopt;
    // Clamped at 0 for a retry whose time has come but whose callback has not run yet.
    return std::max(0.0, mChatRetryAt - mCtx.scheduler().now());
}

void PhotonManager::serviceChat()
{
    if (!chatClient)
        return;
    ContextScope scope(mCtx);
    chatClient->service();
    if (mChatDisconnecting) {
        // The chat ended inside service(): the client is dropped only once it has returned.
        mChatDisconnecting = false;
        chatClient.reset();
        // A new connection has no subscriptions. With the old name kept, SubscribeToRoomChat would
        // take the room for joined and return early.
        mRoomChannel.clear();
        scheduleChatRetry();
    }
}

// Disconnects and forgets the chat client, with the room channel it was in.
void PhotonManager::dropChatClient()
{
    if (!chatClient)
        return;
    chatClient->disconnect();
    chatClient.reset();
    // disconnect() may have led to onDisconnected, which sets this flag; a wanted disconnect must
    // not be followed by a retry from serviceChat.
    mChatDisconnecting = false;
    mRoomChannel.clear();
}

// The flag also stops later calls of scheduleChatRetry, until a startChat that gets past its
// checks clears it. The ticket and the friends are kept, unlike in StopChat.
void PhotonManager::quitChat()
{
    didQuitApplication = true;
    cancelChatRetry();
    dropChatClient();
}

// Ends the chat and forgets the player it belonged to. With the ticket empty scheduleChatRetry has
// nothing to retry, and clearing mRequestsSent keeps a late acceptance from adding a friend to the
// next player.
void PhotonManager::StopChat()
{
    cancelChatRetry();
    mChatTicket.clear();
    mChatRetryWait = CHAT_RETRY_FIRST_SECONDS;
    mRequestsSent.clear();
    playfabFriends.clear();
    dropChatClient();
}

void PhotonManager::SubscribeToFriendsChannel()
{
    if (chatClient)
        chatClient->subscribe({friendsChannel()});
}

// Does nothing until the chat is ready and a room is joined, and repeating it for the same room
// changes nothing. Moving to another room leaves the old channel first, so at most one room
// channel is held.
void PhotonManager::SubscribeToRoomChat()
{
    if (!chatClient || !chatClient->canChat() || !InRoom())
        return;
    const std::string channel = roomChannel();
    if (channel == mRoomChannel)
        return;
    UnSubscribeFromRoomChat();
    if (chatClient->subscribe({channel}))
        mRoomChannel = channel;
}

void PhotonManager::UnSubscribeFromRoomChat()
{
    if (!chatClient || mRoomChannel.empty())
        return;
    chatClient->unsubscribe({mRoomChannel});
    mRoomChannel.clear();
}

void PhotonManager::SendMessageToRoomChat(const std::string& message)
{
    if (chatClient && !mRoomChannel.empty())
        chatClient->publishMessage(mRoomChannel, message);
}

void PhotonManager::SendPrivateMessage(const std::string& to, const std::string& message)
{
    if (chatClient)
        chatClient->sendPrivateMessage(to, message);
}

// True means that text was left after cleaning, not that it was delivered: SendMessageToRoomChat
// drops it when there is no room channel.
bool PhotonManager::SubmitMessage(const std::string& message)
{
    const std::string text = chattext::cleanTyped(message);
    if (text.empty())
        return false;
    SendMessageToRoomChat(chattext::writeRoomLine(PlayerProfile::playerName(), text));
    return true;
}

bool PhotonManager::AddFriend(const std::string& playfabID, const std::string& playerName)
{
    // Without a chat the request would go nowhere: no "sent" notice for it.
    if (playfabID.empty() || !chatClient || !chatClient->canChat())
        return false;
    Game::state().onGameNotificationEvent.raise(Game::GetLocTxt(LKeys::SENTFRIENDREQUESTTO) + " " + playerName);
    // Remembered so that onPrivateMessage accepts the answer. For a player named Ann the message
    // is "Ann|FRIENDREQUEST", which the receiver reads as body and keyword.
    mRequestsSent.insert(playfabID);
    SendPrivateMessage(playfabID, PlayerProfile::playerName() + "|FRIENDREQUEST");
    return true;
}

PhotonManager::FriendOffer PhotonManager::friendOfferFor(const std::string& playfabID) const
{
    if (playfabID.empty() || !chatClient || !chatClient->canChat() || playfabID == ownChatId())
        return FriendOffer::None;
    for (const auto& f : playfabFriends)
        if (f.playfabID == playfabID)
            return FriendOffer::Friend;
    return mRequestsSent.contains(playfabID) ? FriendOffer::Sent : FriendOffer::Offer;
}

// Empty when there is no room, no such actor, no such property or a property that is not a string.
std::string PhotonManager::backendIdOf(int actor) const
{
    if (!mRoom)
        return {};
    for (const auto& a : mRoom->actors) {
        if (a.number != actor)
            continue;
        auto it = a.properties.find("playfabid");
        if (it == a.properties.end())
            return {};
        const std::string* id = std::get_if<std::string>(&it->second);
        return id ? *id : std::string();
    }
    return {};
}

// Both sides have to add each other: this client does it here, the asking one when it reads the
// ACCEPTED message in onPrivateMessage.
void PhotonManager::AcceptFriendRequest(const std::string& senderID)
{
    if (senderID.empty())
        return;
    SendPrivateMessage(senderID,
                       PlayerProfile::playerName() + " " + Game::GetLocTxt(LKeys::ACCEPTEDREQUEST) + "|ACCEPTED");
    addBackendFriend(senderID);
}

void PhotonManager::RejectFriendRequest(const std::string& senderID)
{
    if (!senderID.empty())
        SendPrivateMessage(senderID,
                           PlayerProfile::playerName() + " " + Game::GetLocTxt(LKeys::REJECTEDREQUEST) + "|REJECTED");
}

void PhotonManager::addBackendFriend(const std::string& playfabID)
{
    PlayFabManager* pf = PlayFabManager::instance();
    if (!pf)
        return;
    // The new friend's status comes with the refreshed list.
    pf->AddFriend(playfabID, [this, alive = std::weak_ptr<int>(mAlive)](bool added) {
        // The answer may come after this manager is gone. The weak pointer shows that without
        // touching the captured this.
        if (added && !alive.expired())
            UpdatePlayfabFriends();
    });
}

void PhotonManager::UpdatePlayfabFriends()
{
    if (chatClient && !playfabFriends.empty()) {
        std::vector<std::string> ids;
        for (const auto& f : playfabFriends)
            ids.push_back(f.playfabID);
        chatClient->removeFriends(ids);
    }
    PlayFabManager* pf = PlayFabManager::instance();
    if (!pf || !Game::isConnectedToInternet())
        return;
    pf->GetFriendsList(
        [this, alive = std::weak_ptr<int>(mAlive)](bool success, const std::vector<FriendInfo>& friends) {
            if (alive.expired())
                return;
            ContextScope scope(mCtx);
            if (!success || friends.empty()) {
                log("GetFriendsList error");
                return;
            }
            std::vector<PlayfabFriendData> list;
            std::vector<std::string> ids;
            for (const auto& f : friends) {
                list.push_back({f.FriendPlayFabId, f.DisplayName, false});
                ids.push_back(f.FriendPlayFabId);
            }
            // Stored before addFriends, because onStatusUpdate looks the friend up in this list
            // and ignores users not in it. Each entry starts as offline until a status arrives.
            playfabFriends = std::move(list);
            log("GetFriendsList Count " + std::to_string(friends.size()));
            log("chatClient Adding " + std::to_string(ids.size()) + " friends");
            if (chatClient)
                chatClient->addFriends(ids);
        });
}

// --- chat callbacks ------------------------------------------------------------------------

void PhotonManager::onConnected()
{
    // The wait goes back here and not in startChat, since an attempt that begins may still fail.
    mChatRetryWait = CHAT_RETRY_FIRST_SECONDS;
    // Away from a table the friends channel; at an online table the room's own channel.
    if (!InRoom())
        SubscribeToFriendsChannel();
    else
        SubscribeToRoomChat();
}

// Called from inside the client, so it just sets a flag; serviceChat drops the client and plans
// the retry.
void PhotonManager::onDisconnected(chat::DisconnectCause, const std::string& reason)
{
    log("chat disconnected" + (reason.empty() ? std::string() : ": " + reason));
    mChatDisconnecting = true;
}

void PhotonManager::onSubscribed(const std::vector<std::string>& channels)
{
    if (channels.empty())
        return;
    log("Subscribed to a new channel - set online status! " + channels.front());
    chatClient->setOnlineStatus(ONLINE);
    if (std::find(channels.begin(), channels.end(), friendsChannel()) != channels.end())
        UpdatePlayfabFriends();
}

void PhotonManager::onGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                                  const std::vector<std::string>& messages)
{
    // Messages still arriving from a room already left are dropped.
    if (channel != mRoomChannel)
        return;
    for (std::size_t i = 0; i < messages.size() && i < senders.size(); ++i) {
        log(senders[i] + ": " + messages[i]);
        if (SoundManager* sound = SoundManager::instance())
            sound->PlayOneShot(AudioClips::MessagePing, 1.0f);
        Game::state().onMessageRecievedEvent.raise(senders[i], messages[i]);
    }
}

// Splits the text into body and keyword and acts on the keyword. Own messages, texts with fewer
// than two pieces and unknown keywords are ignored.
void PhotonManager::onPrivateMessage(const std::string& sender, const std::string& message, const std::string&)
{
    if (sender.empty() || sender == ownChatId())
        return;
    const auto pieces = chattext::splitPrivate(message);
    if (pieces.size() < 2)
        return;
    const std::string& body = pieces[0];
    const std::string keyword = upper(pieces[1]);
    auto& game = Game::state();
    if (keyword == "FRIENDREQUEST") {
        // The sender is the user the service stamped, never a claim inside the text.
        nlohmann::json doc = {{"sender", sender}, {"senderName", body}};
        // The name comes from another player and may hold broken UTF-8. By default dump() throws
        // on that; replace puts a substitute character in.
        game.onFriendRequestEvent.raise(doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } else if (keyword == "ACCEPTED") {
        // Only someone this player asked becomes a friend by accepting.
        if (mRequestsSent.erase(sender) == 0) {
            // erase() has both checked and forgotten the request, so a second acceptance from the
            // same sender lands here unless that player was asked again.
            log("an acceptance nobody asked for, from " + sender);
            return;
        }
        addBackendFriend(sender);
        game.onGameNotificationEvent.raise(body);
    } else if (keyword == "REJECTED") {
        mRequestsSent.erase(sender);
        game.onGameNotificationEvent.raise(body);
    } else if (keyword == "CHALLENGEFRIEND") {
        // A challenge naming another sender than the stamped one is not acted on.
        auto object = chattext::readLooseObject(body);
        if (!object || chattext::member(*object, "senderID") != sender) {
            log("a challenge whose sender is not " + sender);
            return;
        }
        game.onGameRequestEvent.raise(body);
    } else if (keyword == "JOINGAME" || keyword == "REJECTGAME") {
        game.onGameNotificationEvent.raise(body);
    }
}

void PhotonManager::onStatusUpdate(const std::string& user, std::int32_t status, bool, const std::string&)
{
    log("Status change for: " + user + " to: " + std::to_string(status));
    for (auto& f : playfabFriends) {
        if (f.playfabID != user)
            continue;
        // Set before the event, so that a handler reading the friends list sees the new state.
        // Returning afterwards also keeps the loop off a list the handler may have changed.
        f.isOnline = status == ONLINE;
        Game::state().onGameNotificationEvent.raise(
            f.playfabName + " " + Game::GetLocTxt(f.isOnline ? LKeys::ISONLINE : LKeys::WENTOFFILINE));
        return;
    }
}

} // namespace mindi
