// The relay client of one device: connects to the relay with the game's version, enters the
// lobby of the table's kind and stake, finds, joins or creates a room of four seats, waits a
// bounded time for people, and carries every table message between the table and the room
// with the acknowledgement counting that paces an online game.
//
// It speaks to a relay only through a RelayLink, so the same client runs over a socket in the
// game and over the relay core in-process in tests. Everything runs on the calling (main)
// thread: update() takes what the link has received and hands it to the table, in arrival
// order, through the device's TableNetEvents. A message this client sends to All or
// AllBuffered goes out first and then runs this client's own handler, inside the send.
//
// Every received message is checked against the relay's stamped sender before it counts or
// reaches the table: the decisions of the room (seating, teams, shuffle, deal, turns, tricks,
// snapshots, the rematch broadcast) only from the master client, a seat's own plays, hidden
// card and requests only from that seat's person (a computer's from the master). Others are
// dropped with a log line; a player id claimed in a message never overrides the sender.
#pragma once

#include "net/ChatClient.h"
#include "net/RelayLink.h"
#include "protocol/Relay.h"
#include "protocol/TableEvents.h"
#include "protocol/TableState.h"
#include "protocol/TableTransport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mindi {

class AppContext;

// One backend friend as the chat sees it.
struct PlayfabFriendData {
    std::string playfabID;
    std::string playfabName;
    bool isOnline = false;
};

class PhotonManager final : public TableTransport, public RelayService, private ChatClientListener {
public:
    static constexpr int GAMEVERSION = 1;
    static constexpr int CHATVERSION = 1;
    static constexpr int MAX_ATTEMPTS = 3;
    int MIN_PLAYERS = 2;
    int TIME_OUT = 25;
    int mTotalPlayers = 4;
    std::string ROOMPREFIX = "MindiRoom_";

    // A lobby descriptor: its name, of the relay's SQL kind.
    struct Lobby {
        std::string name;
        relay::LobbyType type = relay::LobbyType::Sql;
    };

    // Connection state.
    bool manualDisconnection = false;
    std::string joinedRoomName;
    int retryJoinRoomMaxCount = 0;
    int mRoomCode = 0;
    int mBetAmount = 0;
    Lobby mPrivateLobby, mMultiLobby, mLobby;
    int maxAttempts = 0;
    bool mJoinRandomFailed = false;
    // The acknowledgement, people, pause and rematch counters, the wait timer's ticks.
    RoomCounters mCounters;

    // Binds the client to the device that is current now and registers it as the device's
    // table transport and relay service. The link must outlive the client.
    explicit PhotonManager(RelayLink& link);
    ~PhotonManager() override;
    PhotonManager(const PhotonManager&) = delete;
    PhotonManager& operator=(const PhotonManager&) = delete;

    // The device's client, or null.
    static PhotonManager* instance();

    // Takes every event the link has received and handles it, in order. Call once a frame.
    void update();
    // Room codes and room names are drawn from this generator.
    void setSeed(std::uint32_t seed) { mRandom.seed(seed); }
    // The "name" and "avatarurl" this client shows the room (the profile's by default).
    void setPlayerIdentity(std::string name, std::string avatarUrl);

    // --- Connection, lobby and matchmaking ----------------------------------------------------
    void InitPhoton();
    void Connect();
    void joinLobby();
    void JoinRandomRoom();
    void attemptToJoinRandomRoom();
    void createTable(std::string room);
    void createTableRoutine();
    void CreateRoom(const std::string& roomName, std::uint8_t maxPlayers);
    void JoinRoom(const std::string& roomCode);
    void startWaitTimer();
    void onWaitTimeOut();
    void onPlayersFound() override;
    void DisconnectFromPhoton();
    void CheckPing();
    // Whether this title is older than the relay's minimum ("photongameversion" of the title
    // data); when it is, the update dialog offers the store page.
    bool CheckForNewVersion();
    void OpenStore();
    bool isInLobby() const { return mInLobby; }
    // The link to the relay is open (from the first connection until a disconnection).
    bool linkOpen() const { return mOpen; }
    // The lobby name of a random table: "mp", the stake's first digit, the mode's first digit.
    static std::string multiLobbyName(int bet, int gameMode);

    // --- Table messages and acknowledgements ----------------------------------------------------
    int getAcksRequired() const { return mCounters.getAcksRequired(); }
    void reset();
    void makeTeams();
    void setGameState(table::GameState state);
    table::GameState gameState() const;
    void tableSet();
    void acknowledgeDeal();
    void sendRematchRequest(int playerID);
    void sendRematchResponse(bool response, int playerID);
    // Messages dropped because their sender may not send them, or unreadable (for tests).
    int droppedMessages() const { return mDropped; }

    // --- TableTransport ---------------------------------------------------------------------
    void send(const TableMessage& message) override;
    void connectToTable(int tableType, int bets, const std::string& joinRoomCode) override;
    bool isConnected() const override { return mConnected; }
    bool isMasterClient() const override;
    std::optional<NetworkIdentity> localIdentity() const override;
    void leaveRoomAndDisconnect() override;
    void setPreviousMasterId(int id) override { mCounters.mPrevMasterClient = id; }
    void onDealFinished() override;
    void onPlayerTimedOut(int playerId) override;
    void startNextOnlineGame() override;
    void startNextPrivateGame() override;
    void onContinueToMainMenu() override;
    std::vector<RoomPerson> roomPlayers() const override;
    int roomBet() const override;
    int messageSender() const override { return mSender; }
    int masterActor() const override { return mRoom ? mRoom->master : 0; }
    RoomCounters* counters() override { return &mCounters; }
    void dealPlayerCards() override;
    void setMasterClient(int actor) override;
    void setPlayerProperty(const std::string& key, const std::string& value) override;
    void setKeepAliveSeconds(float seconds) override;
    void forgetDepartureReasons() override;

    // --- RelayService -----------------------------------------------------------------------
    bool InRoom() const override { return mRoom.has_value(); }
    std::string CurrentRoomName() const override { return mRoom ? mRoom->name : std::string(); }
    int CurrentRoomPlayerCount() const override;
    void LeaveRoom() override;
    void Disconnect() override { DisconnectFromPhoton(); }

    int localActor() const { return mRoom ? mRoom->localActor : 0; }

    // --- Chat (PhotonManagerChat.cpp) ----------------------------------------------------------
    // The chat: a room channel for the people at an online table, a friends channel through
    // which backend friends show as online, and private messages carrying friend requests,
    // their answers and game challenges. The chat user is the one the session ticket proves.
    static constexpr const char* PRODUCT_NAME = "Mindi";
    std::unique_ptr<ChatClient> chatClient;
    std::vector<PlayfabFriendData> playfabFriends;
    bool didQuitApplication = false;

    // How a new chat connection is made; without one no chat is started. Starts the chat at
    // once when the backend login has already completed.
    void setChatLinkFactory(std::function<std::unique_ptr<ChatLink>()> factory);
    void InitPhotonChat();
    // Connects the chat with this session ticket (InitPhotonChat's own step, after its checks).
    bool startChat(const std::string& sessionTicket);
    void SubscribeToFriendsChannel();
    void SubscribeToRoomChat();
    void UnSubscribeFromRoomChat();
    void SendMessageToRoomChat(const std::string& message);
    void SendPrivateMessage(const std::string& to, const std::string& message);
    // Sends a friend request (and raises its notice); false, and nothing shown, while the chat
    // cannot carry it.
    bool AddFriend(const std::string& playfabID, const std::string& playerName);
    // What a friend request to this backend id would be now: impossible (no chat, no id, the
    // player's own), already sent, already a friend, or on offer.
    enum class FriendOffer { None, Offer, Sent, Friend };
    FriendOffer friendOfferFor(const std::string& playfabID) const;
    // The backend id a person in the room shows in its player properties, empty when none.
    std::string backendIdOf(int actor) const;
    void UpdatePlayfabFriends();
    // The typed room chat text made fit to send and published under the player's name;
    // false when nothing is left to send.
    bool SubmitMessage(const std::string& message);
    // Ends the chat connection (the app quits).
    void quitChat();
    // Ends the chat and stops reconnecting it (the player logged out); the next login starts it.
    void StopChat();
    // The friend-request panel's answers: a message to the sender; accepting also adds the sender
    // as a backend friend on this side (the sender's side adds this player on the answer).
    void AcceptFriendRequest(const std::string& senderID);
    void RejectFriendRequest(const std::string& senderID);
    // A chat connection that fails or drops while logged in is tried again after a wait that
    // doubles from the first to the longest; a connection the service accepts starts it afresh.
    static constexpr double CHAT_RETRY_FIRST_SECONDS = 1.0;
    static constexpr double CHAT_RETRY_LONGEST_SECONDS = 30.0;
    // The wait before the next try when one is due, otherwise nothing.
    std::optional<double> chatRetryDue() const;
    std::string friendsChannel() const;
    std::string roomChannel() const;

private:
    // ChatClientListener
    void onConnected() override;
    void onDisconnected(chat::DisconnectCause cause, const std::string& reason) override;
    void onSubscribed(const std::vector<std::string>& channels) override;
    void onGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<std::string>& messages) override;
    void onPrivateMessage(const std::string& sender, const std::string& message, const std::string& to) override;
    void onStatusUpdate(const std::string& user, std::int32_t status, bool gotMessage,
                        const std::string& message) override;
    void serviceChat();
    std::string ownChatId() const;
    // The session ticket the chat logs in with: the backend's current one, else the last used.
    std::string chatTicket() const;
    void scheduleChatRetry();
    void cancelChatRetry();
    void dropChatClient();
    // Adds the friend on the backend, then refreshes the list the chat watches.
    void addBackendFriend(const std::string& playfabID);
    std::shared_ptr<int> mAlive = std::make_shared<int>(0); // expires with this client: late replies see it

    std::function<std::unique_ptr<ChatLink>()> mChatLinkFactory;
    std::string mRoomChannel; // the room channel subscribed, empty: none
    std::set<std::string> mRequestsSent; // users this player asked to be friends
    bool mChatDisconnecting = false;
    std::string mChatTicket;   // the ticket of the last chat start; empty after a logout
    double mChatRetryWait = CHAT_RETRY_FIRST_SECONDS;
    std::uint64_t mChatRetry = 0; // the scheduled try, 0: none
    double mChatRetryAt = 0;

    struct Room {
        std::string name;
        int localActor = 0;
        int master = 0;
        bool open = true;
        bool visible = true;
        relay::Properties properties;
        std::vector<relay::ActorInfo> actors; // active actors, ascending numbers
    };

    void handle(const relay::Event& event);
    void onJoined(const relay::EvJoined& ev);
    void onOperationFailed(const relay::EvOperationFailed& ev);
    void onActorJoined(const relay::EvActorJoined& ev);
    void onActorLeft(const relay::EvActorLeft& ev);
    void onDisconnected(relay::DisconnectCause cause);
    void onMessage(const relay::EvMessage& ev);
    // The table message from `sender` (this client's actor for its own handler).
    void dispatch(int sender, const TableMessage& message);
    // Whether `sender` may send this message; false drops it.
    bool senderMayDeliver(int sender, const TableMessage& message) const;
    void waitTimerTick();
    void closeRoom();
    void transmit(const TableMessage& message);
    relay::Properties playerProperties() const;
    relay::OpJoinRandomRoom randomJoin(relay::Properties playerProps) const;
    int tableType() const;
    int gameMode() const;
    bool isRandomTable() const;
    bool isPrivateTable() const;
    bool isActivePerson(int actor) const;
    int drawRoomCode();
    RoomPerson personOf(const relay::ActorInfo& actor) const;

    AppContext& mCtx;
    RelayLink& mLink;
    std::mt19937 mRandom;
    bool mOpen = false;
    bool mConnected = false;
    bool mInLobby = false;
    int mRoomsInUse = 0;
    std::optional<Room> mRoom;
    int mSender = 0;
    int mDropped = 0;
    std::string mName, mAvatarUrl;
    bool mIdentitySet = false;
    std::uint64_t mPingSent = 0;
    EventToken mLoginToken = 0;
    bool mVersionChecked = false;
    void* mLoginSource = nullptr;
    static constexpr double KEEP_ALIVE_SECONDS = 2.0;
    double mLastKeepAlive = 0;
};

} // namespace mindi
