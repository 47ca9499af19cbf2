/*
 * Runs the online side of a card table over a relay connection and keeps a local copy of the room.
 * Relay events polled in update() go to handle(), which leads the connection through connect,
 * lobby and room. Table messages are decoded, checked against their sender and passed to
 * dispatch(), which updates shared counters and raises table events. send() checks its own
 * messages by the same rule and runs those not meant for others alone through dispatch() too. The
 * master client counts acknowledgements and starts the next step once enough have come.
 */
#include "net/PhotonManager.h"

#include "account/PlayFabManager.h"
#include "account/PlayerProfile.h"
#include "cards/Constants.h"
#include "config/Game.h"
#include "config/GameSkins.h"
#include "config/TableSettings.h"
#include "engine/AppContext.h"
#include "framework/DialogBox.h"
#include "net/TableWire.h"

#include <algorithm>
#include <chrono>
#include <type_traits>

namespace mindi {

namespace {

// Lets instance() find the manager through the current context. The pointer does not own it; the
// destructor clears it.
struct PhotonSlot {
    PhotonManager* client = nullptr;
};

constexpr int CUT_MODE = 101;

// Null when the key is missing or holds another type, so callers need no separate check for
// either.
const std::string* stringProperty(const relay::Properties& props, std::string_view key)
{
    auto it = props.find(key);
    return it == props.end() ? nullptr : std::get_if<std::string>(&it->second);
}

// Returns a pointer so that a stored zero can be told from an absent value.
const std::int32_t* intProperty(const relay::Properties& props, std::string_view key)
{
    auto it = props.find(key);
    return it == props.end() ? nullptr : std::get_if<std::int32_t>(&it->second);
}

// The current time as a file time: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
std::int64_t fileTimeNow()
{
    // The constant is the distance from 1601 to 1970 in 100 ns steps. One second after the start
    // of 1970 adds 10000000 and gives 116444736010000000.
    constexpr std::int64_t UNIX_EPOCH_AS_FILE_TIME = 116444736000000000LL;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return UNIX_EPOCH_AS_FILE_TIME + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

void log(const std::string& text) { Game::Log(text); }

} // namespace

PhotonManager::PhotonManager(RelayLink& link) : mCtx(AppContext::require()), mLink(link)
{
    mRandom.seed(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    mCtx.getOrCreate<PhotonSlot>().client = this;
    TableTransport::setCurrent(this);
    // The version check runs once, 2 s after the backend's first login; the chat starts at
    // every login (a logout ended it).
    if (PlayFabManager* pf = PlayFabManager::instance()) {
        // The source is remembered along with the token, because the token means something only to
        // the object that issued it.
        mLoginSource = pf;
        mLoginToken = pf->onLoginComplete.add([this](bool ok, LoginType, bool, const PlayFabError*) {
            if (!ok)
                return;
            // The flag is set when the check is scheduled, not when it runs, so a second login
            // within the 2 s does not schedule another.
            if (!mVersionChecked) {
                mVersionChecked = true;
                mCtx.scheduler().after(this, 2.0, [this] { CheckForNewVersion(); });
            }
            InitPhotonChat();
        });
    }
}

PhotonManager::~PhotonManager()
{
    // Scheduled callbacks capture this object, so they are stopped before anything is torn down.
    mCtx.scheduler().stopAll(this);
    quitChat();
    {
        ContextScope scope(mCtx);
        // If another login manager has taken the place of the one subscribed to, its handlers are
        // left alone.
        if (PlayFabManager* pf = PlayFabManager::instance(); pf && pf == mLoginSource)
            pf->onLoginComplete.remove(mLoginToken);
    }
    if (mOpen)
        mLink.close();
    // Cleared only while it still points here; a manager created later may have registered itself
    // in the same slot.
    if (auto* slot = mCtx.find<PhotonSlot>(); slot && slot->client == this)
        slot->client = nullptr;
    ContextScope scope(mCtx);
    if (TableTransport::current() == this)
        TableTransport::setCurrent(nullptr);
}

// Null without a current context, before a manager exists there and after it is destroyed.
PhotonManager* PhotonManager::instance()
{
    AppContext* ctx = AppContext::current();
    PhotonSlot* slot = ctx ? ctx->find<PhotonSlot>() : nullptr;
    return slot ? slot->client : nullptr;
}

void PhotonManager::setPlayerIdentity(std::string name, std::string avatarUrl)
{
    mName = std::move(name);
    mAvatarUrl = std::move(avatarUrl);
    // From now on playerProperties() and localIdentity() use these values instead of the profile,
    // even when they are empty strings.
    mIdentitySet = true;
}

void PhotonManager::update()
{
    // Chat is serviced before the link check, so it keeps running while no relay connection is
    // open.
    serviceChat();
    if (!mOpen)
        return;
    ContextScope scope(mCtx);
    mLink.poll([this](const relay::Event& e) { handle(e); });
    // The relay drops a connection that stays silent past its allowance: a connected client
    // shows it is alive every couple of seconds.
    const double now = mCtx.scheduler().now();
    // Both flags are read after polling, since an event just handled may have closed the link.
    if (mOpen && mConnected && now - mLastKeepAlive >= KEEP_ALIVE_SECONDS) {
        mLastKeepAlive = now;
        // The time goes out in milliseconds, so 12.5 s is sent as 12500; the pong handler
        // subtracts the returned value from the current time.
        mLink.send(relay::OpPing{static_cast<std::uint64_t>(now * 1000)});
    }
}

// --- table kind ----------------------------------------------------------------------------

int PhotonManager::tableType() const { return TableSettings::current().mTableType; }
int PhotonManager::gameMode() const { return TableSettings::current().mGameMode; }
bool PhotonManager::isRandomTable() const { return tableType() == Constants::MULTIPLAYER; }
bool PhotonManager::isPrivateTable() const { return tableType() == Constants::PRIVATE_TABLE; }

// The state lives in the shared table state, not in this object, so a change made here is seen by
// other users of that state.
table::GameState PhotonManager::gameState() const { return SharedTableState::current().mGameState; }
void PhotonManager::setGameState(table::GameState state) { SharedTableState::current().mGameState = state; }

// Builds what the other clients learn about this player. The id is left out when empty, so its
// presence means there is one.
relay::Properties PhotonManager::playerProperties() const
{
    relay::Properties p;
    p["name"] = mIdentitySet ? mName : PlayerProfile::playerName();
    p["avatarurl"] = mIdentitySet ? mAvatarUrl : PlayerProfile::avatarURL();
    // Whom a friend request from another seat goes to (the chat checks who answers).
    if (const std::string id = PlayerProfile::playFabID(); !id.empty())
        p["playfabid"] = id;
    return p;
}

// Both bounds are included, so the code has four digits, from 1000 to 9998.
int PhotonManager::drawRoomCode() { return std::uniform_int_distribution<int>(1000, 9998)(mRandom); }

std::string PhotonManager::multiLobbyName(int bet, int gameMode)
{
    // Only the leading digits count: a bet of 5000 in mode 2 gives "mp52", and so does a bet of
    // 50. The exact bet travels in the room filter instead.
    return "mp" + std::to_string(bet).substr(0, 1) + std::to_string(gameMode).substr(0, 1);
}

// --- connection ----------------------------------------------------------------------------

void PhotonManager::connectToTable(int /*tableType*/, int bets, const std::string& /*joinRoomCode*/)
{
    // The kind and the room code are read from the table's settings when they are needed.
    mBetAmount = bets;
    InitPhoton();
}

void PhotonManager::InitPhoton() { Connect(); }

void PhotonManager::Connect()
{
    mCounters.mTableSet = 0;
    // CreateRoom() counts its detours through the lobby here; each new connection attempt gets the
    // full allowance again.
    maxAttempts = 0;
    if (!Game::isConnectedToInternet())
        return;
    setGameState(table::GameState::NotYet);
    // Acknowledgements left from an earlier table would otherwise count towards the new one and
    // start its steps too early.
    mCounters.mNumOfActivePlayers = mCounters.mTimer = mCounters.mDiscarded = mCounters.mDealAck = 0;
    mCounters.mHideAck = mCounters.mRematchPlayers = mCounters.mRematchResponses = 0;
    mCounters.mFirstTurnDecided = mCounters.mNumOfPausedPlayers = mCounters.mShuffled = mCounters.mTableSet = 0;
    mCounters.mIsTimeOut = mCounters.mRematchRequested = false;
    mJoinRandomFailed = false;

    // Still in a lobby, so the handshake is skipped: the player's properties are refreshed and a
    // random join goes out at once.
    if (mConnected && mInLobby) {
        relay::Properties props = playerProperties();
        props["bet"] = std::int32_t{mBetAmount};
        mLink.send(relay::OpSetPlayerProperties{props});
        mLink.send(randomJoin(std::move(props)));
        return;
    }
    // An open link is used again. The flag is set only after open() succeeds, so update() does not
    // poll a link that never started.
    if (!mOpen) {
        std::string error;
        if (!mLink.open(error)) {
            log("PhotonManager: cannot reach the relay: " + error);
            TableNetEvents::current().onDisconnectedFromPhoton.raise(
                static_cast<int>(relay::DisconnectCause::ExceptionOnConnect));
            return;
        }
        mOpen = true;
    }
    auto props = playerProperties();
    // Only starts the chain: the connected event joins a lobby, and the lobby event joins or
    // creates the room. The name is read back as a string, which holds because playerProperties()
    // sets it unconditionally.
    mLink.send(relay::OpConnect{std::to_string(GAMEVERSION), std::get<std::string>(props["name"])});
}

// Private tables share one lobby, while other tables get one named after stake and mode. mLobby is
// the current choice that randomJoin() reads; the two named copies let CreateRoom() select again
// by table kind.
void PhotonManager::joinLobby()
{
    if (isPrivateTable()) {
        mPrivateLobby = Lobby{"pri", relay::LobbyType::Sql};
        mLobby = mPrivateLobby;
    } else {
        mMultiLobby = Lobby{multiLobbyName(mBetAmount, gameMode()), relay::LobbyType::Sql};
        mLobby = mMultiLobby;
    }
    mLink.send(relay::OpJoinLobby{mLobby.name, mLobby.type});
}

void PhotonManager::JoinRandomRoom()
{
    if (!mInLobby) {
        Game::Log("You are not inside lobby. Join lobby before creating a room", LogType::Error);
        return;
    }
    // The count dates from the last lobby join. With no room in use there is nothing to join, so a
    // table is created directly.
    if (mRoomsInUse == 0) {
        createTable("");
        return;
    }
    attemptToJoinRandomRoom();
}

// A join of a random room of this table's kind, mode and stake in the current lobby.
relay::OpJoinRandomRoom PhotonManager::randomJoin(relay::Properties playerProps) const
{
    relay::OpJoinRandomRoom op;
    // Keys and values must match what CreateRoom() publishes, or tables of the same kind would not
    // find each other. Tables that are not random use mode -1 in both places.
    op.filter = {{"table", std::int32_t{tableType()}},
                 {"mode", std::int32_t{isRandomTable() ? gameMode() : -1}},
                 {"bet", std::int32_t{mBetAmount}}};
    op.expectedMaxPlayers = static_cast<std::uint8_t>(mTotalPlayers);
    op.lobbyName = mLobby.name;
    op.lobbyType = mLobby.type;
    op.playerProperties = std::move(playerProps);
    return op;
}

// When no room fits, the answer arrives as a failed operation, and onOperationFailed() then
// schedules the creation of a table.
void PhotonManager::attemptToJoinRandomRoom() { mLink.send(randomJoin(playerProperties())); }

void PhotonManager::createTableRoutine()
{
    int code = drawRoomCode();
    TableSettings::current().mJoinRoomCode = std::to_string(code);
    if (isPrivateTable())
        TIME_OUT = 100;
    createTable(std::to_string(code));
}

void PhotonManager::createTable(std::string room)
{
    // An empty name asks for a freshly drawn code; callers that need to know the code beforehand
    // draw it themselves.
    if (room.empty())
        room = std::to_string(drawRoomCode());
    std::string suffix;
    // There are only 8999 codes, so random tables add the time to keep their names apart. Private
    // tables must not: JoinRoom() rebuilds the name from prefix and code alone.
    if (isRandomTable())
        suffix = "_" + std::to_string(fileTimeNow());
    TableSettings::current().mJoinRoomCode = room;
    CreateRoom(ROOMPREFIX + room + suffix, static_cast<std::uint8_t>(mTotalPlayers));
}

void PhotonManager::CreateRoom(const std::string& roomName, std::uint8_t maxPlayers)
{
    // Outside a lobby nothing is created by this call. It joins the lobby again, and the lobby
    // event then starts a new join or creation. Once MAX_ATTEMPTS such detours are used up, the
    // table is told that the game cannot start.
    if (!mInLobby) {
        if (maxAttempts == MAX_ATTEMPTS) {
            TableNetEvents::current().onCannotStartGame.raise();
            return;
        }
        ++maxAttempts;
        joinLobby();
        Game::Log("Error : Not inside lobby. Join lobby before creating a room", LogType::Error);
        return;
    }
    mLobby = isRandomTable() ? mMultiLobby : mPrivateLobby;
    relay::OpCreateRoom op;
    op.name = roomName;
    op.maxPlayers = maxPlayers;
    op.open = true;
    op.visible = true;
    op.properties = {{"table", std::int32_t{tableType()}},
                     {"mode", std::int32_t{isRandomTable() ? gameMode() : -1}},
                     {"bet", std::int32_t{mBetAmount}}};
    // Names the room properties shown to the lobby, the same three that the random join filters
    // by.
    op.lobbyProperties = {"table", "mode", "bet"};
    op.lobbyName = mLobby.name;
    op.lobbyType = mLobby.type;
    op.playerProperties = playerProperties();
    mLink.send(op);
}

void PhotonManager::JoinRoom(const std::string& roomCode)
{
    // Ignored outside a lobby; for a private table the lobby event calls this again with the
    // stored code.
    if (!mInLobby)
        return;
    mLink.send(relay::OpJoinRoom{ROOMPREFIX + roomCode, playerProperties()});
}

void PhotonManager::startWaitTimer() { waitTimerTick(); }

void PhotonManager::waitTimerTick()
{
    if (!isRandomTable() || CurrentRoomPlayerCount() > mTotalPlayers)
        return;
    ++mCounters.mTimer;
    // The first tick runs at once and the others follow a second apart, so a limit of 30 is
    // reached 29 s after the start.
    if (mCounters.mTimer == TIME_OUT) {
        log("Time out...");
        mCounters.mIsTimeOut = true;
        mCounters.mTimer = 0;
        onWaitTimeOut();
        return;
    }
    if (mCounters.mTimer % 10 == 0)
        log("People: " + std::to_string(mCounters.mNumOfActivePlayers) + ", waited " +
            std::to_string(mCounters.mTimer) + " s");
    // The next tick is scheduled only while the wait is on. A table-set message handled by a
    // client that is not master also sets this flag and so ends the chain.
    if (!mCounters.mIsTimeOut)
        mCtx.scheduler().after(this, 1.0, [this] { waitTimerTick(); });
}

void PhotonManager::onWaitTimeOut()
{
    log("PhotonManager: the wait for people is over");
    onPlayersFound();
}

void PhotonManager::closeRoom()
{
    if (!mRoom)
        return;
    // The local copy changes at once, without waiting for the relay to report the new flags.
    mRoom->open = mRoom->visible = false;
    relay::OpSetRoomProperties op;
    op.open = false;
    op.visible = false;
    mLink.send(op);
}

void PhotonManager::onPlayersFound()
{
    mCounters.mPrevMasterClient = masterActor();
    log("PhotonManager: players found: " + std::to_string(CurrentRoomPlayerCount()));
    // Only the master goes on to start the table; the other clients follow the messages it sends.
    if (!isMasterClient())
        return;
    const int n = CurrentRoomPlayerCount();
    // Below the minimum a private table keeps waiting, while a random table starts with whoever is
    // there. With enough people both kinds go on, and other kinds do not.
    if (n < MIN_PLAYERS) {
        if (!isRandomTable())
            return;
    } else if (!isRandomTable() && !isPrivateTable()) {
        return;
    }
    mCounters.mTimer = 0;
    closeRoom();
    mCounters.mNumOfActivePlayers = n;
    TableNetEvents::current().onPlayersJoined.raise(roomPlayers());
}

void PhotonManager::LeaveRoom()
{
    if (!mRoom)
        return;
    mLink.send(relay::OpLeaveRoom{true});
    // The copy is dropped without waiting for the relay's answer. Table messages still on their
    // way are refused from here on, because senderMayDeliver() needs a room.
    mRoom.reset();
    UnSubscribeFromRoomChat();
}

void PhotonManager::DisconnectFromPhoton()
{
    manualDisconnection = true;
    if (!mOpen)
        return;
    // The link stays open so the request can go out; onDisconnected() closes it when the relay's
    // event arrives.
    mLink.send(relay::OpDisconnect{});
}

void PhotonManager::CheckPing()
{
    // Without a listener the measured time would go nowhere, so no ping is sent. Keep-alive pings
    // from update() do not depend on this.
    if (!mConnected || !RelayEvents::current().onPhotonPingBroadcastEvent.hasHandlers())
        return;
    mPingSent = static_cast<std::uint64_t>(mCtx.scheduler().now() * 1000);
    mLink.send(relay::OpPing{mPingSent});
}

bool PhotonManager::CheckForNewVersion()
{
    const int required = Game::state().photonRemoteGameVersion;
    // A negative number means no version is required, so nothing is compared or shown.
    if (required < 0)
        return false;
    const bool old = GameSkinData::currentGameData().gameVersion() < required;
    // The dialog answers later through the callback. The return value says only that the game is
    // older than required, not what the player chose.
    if (old)
        DialogBox::Show(Game::GetLocTxt(LKeys::ALERT), Game::GetLocTxt(LKeys::UPDATEGAME),
                        Game::GetLocTxt(LKeys::UPDATE), Game::GetLocTxt(LKeys::CANCEL), [this](bool update, bool) {
                            if (update)
                                OpenStore();
                        });
    return old;
}

void PhotonManager::OpenStore()
{
    // Opens the game's own page in the Google Play store, found by the bundle identifier from the
    // skin data.
    mCtx.platform().openURL("https://play.google.com/store/apps/details?id=" +
                            GameSkinData::currentGameData().bundleIdentifier());
}

void PhotonManager::leaveRoomAndDisconnect()
{
    // The room is left first, while the connection can still carry the request.
    LeaveRoom();
    DisconnectFromPhoton();
}

void PhotonManager::onContinueToMainMenu()
{
    TableSettings::current().mDeliberateQuit = true;
    leaveRoomAndDisconnect();
}

// --- the room ------------------------------------------------------------------------------

bool PhotonManager::isMasterClient() const { return mRoom && mRoom->master == mRoom->localActor; }

std::optional<NetworkIdentity> PhotonManager::localIdentity() const
{
    // The actor number comes from the relay on joining, so there is no identity outside a room.
    if (!mRoom)
        return std::nullopt;
    std::string nick = mIdentitySet ? mName : PlayerProfile::playerName();
    return NetworkIdentity{mRoom->localActor, nick, true};
}

int PhotonManager::CurrentRoomPlayerCount() const { return mRoom ? static_cast<int>(mRoom->actors.size()) : 0; }

RoomPerson PhotonManager::personOf(const relay::ActorInfo& actor) const
{
    RoomPerson p;
    // Outside a room nobody counts as local. Properties that are missing or not strings leave
    // their fields untouched, and hasProperties tells an actor with no properties from one with
    // some.
    p.identity = NetworkIdentity{actor.number, actor.nickname, mRoom && actor.number == mRoom->localActor};
    if (const std::string* s = stringProperty(actor.properties, "name"))
        p.name = *s;
    if (const std::string* s = stringProperty(actor.properties, "avatarurl"))
        p.avatarUrl = *s;
    if (const std::string* s = stringProperty(actor.properties, "reason"))
        p.reason = *s;
    p.hasProperties = !actor.properties.empty();
    return p;
}

std::vector<RoomPerson> PhotonManager::roomPlayers() const
{
    std::vector<RoomPerson> out;
    if (mRoom)
        for (const auto& a : mRoom->actors)
            out.push_back(personOf(a));
    return out;
}

int PhotonManager::roomBet() const
{
    // -1 stands for no room as well as for a room without an integer bet.
    if (!mRoom)
        return -1;
    const std::int32_t* bet = intProperty(mRoom->properties, "bet");
    return bet ? *bet : -1;
}

bool PhotonManager::isActivePerson(int actor) const
{
    // Inactive actors are left out when the room is joined, so being listed means being present.
    return mRoom && std::any_of(mRoom->actors.begin(), mRoom->actors.end(),
                                [actor](const relay::ActorInfo& a) { return a.number == actor; });
}

void PhotonManager::setMasterClient(int actor)
{
    if (!mRoom || !isActivePerson(actor))
        return;
    log("SetMasterClient:: " + std::to_string(actor));
    // This is only a request. mRoom->master changes when the relay reports the switch, so
    // isMasterClient() keeps its old answer until then.
    mLink.send(relay::OpSetMasterClient{actor});
}

void PhotonManager::setPlayerProperty(const std::string& key, const std::string& value)
{
    if (!mRoom)
        return;
    relay::Properties props;
    // An empty value removes the property: the relay gets a monostate, which handle() also reads
    // as removal when it comes from others.
    if (value.empty())
        props[key] = std::monostate{};
    else
        props[key] = value;
    // The own entry is updated now, so roomPlayers() shows the change before the relay confirms
    // it.
    for (auto& a : mRoom->actors)
        if (a.number == mRoom->localActor) {
            if (value.empty())
                a.properties.erase(key);
            else
                a.properties[key] = value;
        }
    mLink.send(relay::OpSetPlayerProperties{props});
}

void PhotonManager::forgetDepartureReasons()
{
    // Clears only the local copies; nothing is sent, so the other clients keep what they have.
    if (mRoom)
        for (auto& a : mRoom->actors)
            a.properties.erase("reason");
}

void PhotonManager::setKeepAliveSeconds(float seconds)
{
    // The relay takes whole milliseconds, so 2.5 s goes out as 2500. Nothing is stored when the
    // link is closed, so the caller must set it again after opening.
    if (mOpen)
        mLink.send(relay::OpSetKeepAlive{static_cast<std::int32_t>(seconds * 1000)});
}

// --- events from the relay -----------------------------------------------------------------

void PhotonManager::handle(const relay::Event& event)
{
    // The branch is chosen at compile time for each event type; a type without a branch is
    // silently ignored.
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, relay::EvConnected>) {
                mConnected = true;
                joinLobby();
            } else if constexpr (std::is_same_v<E, relay::EvLobbyJoined>) {
                mInLobby = true;
                mRoomsInUse = e.roomsInUse;
                // A random table first looks for a room. After a failed search the flag sends it
                // straight to creation, so coming back through the lobby does not repeat the
                // search.
                if (isRandomTable()) {
                    if (!mJoinRandomFailed)
                        JoinRandomRoom();
                    else
                        createTable("");
                } else if (isPrivateTable()) {
                    const std::string code = TableSettings::current().mJoinRoomCode;
                    // A stored code means joining a friend's table; an empty one means opening a
                    // new table. The drawn number is kept in mRoomCode so that onJoined() can
                    // announce it.
                    if (!code.empty()) {
                        JoinRoom(code);
                    } else {
                        mRoomCode = drawRoomCode();
                        createTable(std::to_string(mRoomCode));
                    }
                }
            } else if constexpr (std::is_same_v<E, relay::EvJoined>) {
                onJoined(e);
            } else if constexpr (std::is_same_v<E, relay::EvOperationFailed>) {
                onOperationFailed(e);
            } else if constexpr (std::is_same_v<E, relay::EvActorJoined>) {
                onActorJoined(e);
            } else if constexpr (std::is_same_v<E, relay::EvActorLeft>) {
                onActorLeft(e);
            } else if constexpr (std::is_same_v<E, relay::EvLeftRoom>) {
                log("PhotonManager: left the room");
                // After LeaveRoom() the copy is already gone and this changes nothing; it matters
                // when the relay ends the stay by itself.
                mRoom.reset();
            } else if constexpr (std::is_same_v<E, relay::EvPlayerPropertiesChanged>) {
                if (mRoom)
                    for (auto& a : mRoom->actors)
                        if (a.number == e.actor)
                            for (const auto& [k, v] : e.changed) {
                                // A monostate marks a removed property; storing it would make the
                                // actor look as if it still had one.
                                if (std::holds_alternative<std::monostate>(v))
                                    a.properties.erase(k);
                                else
                                    a.properties[k] = v;
                            }
            } else if constexpr (std::is_same_v<E, relay::EvRoomPropertiesChanged>) {
                if (mRoom) {
                    for (const auto& [k, v] : e.changed)
                        mRoom->properties[k] = v;
                    mRoom->open = e.open;
                    mRoom->visible = e.visible;
                }
            } else if constexpr (std::is_same_v<E, relay::EvMasterSwitched>) {
                // Without a room there is no master to change, so a late event is neither stored
                // nor announced.
                if (mRoom) {
                    mRoom->master = e.master;
                    log("PhotonManager: the master client is now " + std::to_string(e.master));
                    TableNetEvents::current().onMasterClientSwitched.raise(e.master);
                }
            } else if constexpr (std::is_same_v<E, relay::EvMessage>) {
                onMessage(e);
            } else if constexpr (std::is_same_v<E, relay::EvPong>) {
                auto now = static_cast<std::uint64_t>(mCtx.scheduler().now() * 1000);
                // A ping sent at 12500 and answered at 12580 gives 80 ms. The subtraction is
                // unsigned, so a clock behind the echoed time is caught first and gives 0 instead
                // of a huge number.
                int rtt = static_cast<int>(now >= e.clientTime ? now - e.clientTime : 0);
                RelayEvents::current().onPhotonPingBroadcastEvent.raise(rtt);
            } else if constexpr (std::is_same_v<E, relay::EvDisconnected>) {
                onDisconnected(e.cause);
            }
        },
        event);
}

void PhotonManager::onJoined(const relay::EvJoined& ev)
{
    // Being in a room means being out of the lobby: CreateRoom() and JoinRoom() need a new lobby
    // join first.
    mInLobby = false;
    Room room;
    room.name = ev.roomName;
    room.localActor = ev.actorNumber;
    room.master = ev.master;
    room.open = ev.open;
    room.visible = ev.visible;
    room.properties = ev.roomProperties;
    // Skipping inactive actors keeps the head count and isActivePerson() about people who are
    // really present.
    for (const auto& a : ev.actors)
        if (a.active)
            room.actors.push_back(a);
    mRoom = std::move(room);

    auto& events = TableNetEvents::current();
    if (ev.created && isPrivateTable())
        events.onRoomCodeCreated.raise(mRoomCode);

    manualDisconnection = false;
    joinedRoomName = ev.roomName;
    Game::state().roomName = ev.roomName;
    // The relay answers now, so a chat that could not connect before is tried again here.
    if (chatClient)
        SubscribeToRoomChat();
    else
        InitPhotonChat();
    // Taken from the finished room copy, which already includes this player, and set before the
    // join is announced.
    mCounters.mNumOfActivePlayers = CurrentRoomPlayerCount();
    log("PhotonManager: joined " + ev.roomName + " as actor " + std::to_string(ev.actorNumber));
    events.onJoinRoom.raise();
    if (isRandomTable())
        startWaitTimer();
    if (isPrivateTable() && TableSettings::current().mJoinRoomCode.empty())
        events.onRoomCodeCreated.raise(mRoomCode);
}

void PhotonManager::onOperationFailed(const relay::EvOperationFailed& ev)
{
    auto& events = TableNetEvents::current();
    // The kind is taken from an empty operation of each type, so the numbers used on the wire are
    // not repeated here.
    if (ev.operation == relay::operationKind(relay::OpCreateRoom{})) {
        log("PhotonManager : OnPhotonCreateRoomFailed " + ev.message);
        events.onCannotStartGame.raise();
    } else if (ev.operation == relay::operationKind(relay::OpJoinRandomRoom{})) {
        log("PhotonManager: no random room: " + ev.message);
        // Finding no random room is a normal outcome: after 1.5 s a table is created instead, and
        // the flag keeps a lobby join in between from searching again.
        mJoinRandomFailed = true;
        mCtx.scheduler().after(this, 1.5, [this] { createTableRoutine(); });
    } else if (ev.operation == relay::operationKind(relay::OpJoinRoom{})) {
        log("PhotonManager: joining the room failed: " + ev.message);
        if (isPrivateTable())
            events.onJoinPrivateRoomFailed.raise(ev.message);
    } else {
        log("PhotonManager: the relay refused an operation: " + ev.message);
    }
}

void PhotonManager::onActorJoined(const relay::EvActorJoined& ev)
{
    if (!mRoom)
        return;
    auto& actors = mRoom->actors;
    // The actors are kept in order of their numbers; the binary search relies on that order and
    // the insertion preserves it.
    auto at = std::lower_bound(actors.begin(), actors.end(), ev.actor.number,
                               [](const relay::ActorInfo& a, int n) { return a.number < n; });
    actors.insert(at, ev.actor);
    ++mCounters.mNumOfActivePlayers;
    // The newcomer who fills the table ends the wait. Only the master acts, so the room is closed
    // and the game started from one place.
    if (isMasterClient() && CurrentRoomPlayerCount() == mTotalPlayers) {
        mCounters.mTimer = 0;
        closeRoom();
        onPlayersFound();
    }
}

void PhotonManager::onActorLeft(const relay::EvActorLeft& ev)
{
    if (!mRoom)
        return;
    auto& actors = mRoom->actors;
    auto it = std::find_if(actors.begin(), actors.end(),
                           [&](const relay::ActorInfo& a) { return a.number == ev.actor; });
    // An actor that was never listed, such as one inactive at the time of joining, is not
    // announced and does not change the counters.
    if (it == actors.end())
        return;
    // Copied before the erase, which destroys the entry; the listeners still need the name and the
    // reason.
    RoomPerson person = personOf(*it);
    actors.erase(it);
    log("PhotonManager: " + person.identity.nickName + " (" + std::to_string(ev.actor) + ") left the room");
    --mCounters.mNumOfActivePlayers;
    mCounters.mNumOfPausedPlayers = std::max(0, mCounters.mNumOfPausedPlayers - 1);
    TableNetEvents::current().onOtherPlayerLeftRoom.raise(person);
}

void PhotonManager::onDisconnected(relay::DisconnectCause cause)
{
    retryJoinRoomMaxCount = 0;
    mConnected = false;
    mInLobby = false;
    mRoom.reset();
    UnSubscribeFromRoomChat();
    // The link is closed and the flags are cleared before the event is raised, so a listener that
    // connects again starts with a fresh link.
    if (mOpen) {
        mLink.close();
        mOpen = false;
    }
    TableNetEvents::current().onDisconnectedFromPhoton.raise(static_cast<int>(cause));
}

// --- table messages ------------------------------------------------------------------------

void PhotonManager::onMessage(const relay::EvMessage& ev)
{
    auto wire = relay::decodeTableMessage(ev.payload);
    // There are two stages: the payload must decode, and the result must convert to a known table
    // message. Failing either drops it and counts it, and the connection stays.
    std::optional<TableMessage> message = wire ? fromWire(*wire.value) : std::nullopt;
    if (!message) {
        ++mDropped;
        Game::Log("PhotonManager: an unreadable table message from actor " + std::to_string(ev.sender) + " dropped",
                  LogType::Warning);
        return;
    }
    // The sender number comes from the relay's event and not from the payload, so a player id
    // inside the message cannot stand in for it.
    if (!senderMayDeliver(ev.sender, *message)) {
        ++mDropped;
        Game::Log("PhotonManager: " + std::string(messageName(*message)) + " from actor " + std::to_string(ev.sender) +
                      " may not come from it; dropped",
                  LogType::Warning);
        return;
    }
    dispatch(ev.sender, *message);
}

bool PhotonManager::senderMayDeliver(int sender, const TableMessage& message) const
{
    if (!mRoom || !isActivePerson(sender))
        return false;
    // With people 1 and 3 present and 1 as master, a card for seat 3 must come from 3. One for
    // seat 5, which nobody holds, is accepted from 1 alone.
    const bool fromMaster = sender == mRoom->master;
    // A seat's own person, or the master for a seat no person holds (a computer player).
    auto forSeat = [&](int playerId) { return playerId == sender || (fromMaster && !isActivePerson(playerId)); };
    return std::visit(
        [&](const auto& m) -> bool {
            using M = std::decay_t<decltype(m)>;
            // These messages decide the table for everybody, so two clients sending them could
            // pull it apart. A new message type must be given a rule in this chain, or the last
            // branch lets it through from anyone present.
            if constexpr (std::is_same_v<M, msg::transferPlayersInfo> || std::is_same_v<M, msg::setTeamInfoRPC> ||
                          std::is_same_v<M, msg::setCardIndices> || std::is_same_v<M, msg::dealCards> ||
                          std::is_same_v<M, msg::setTurnRPC> || std::is_same_v<M, msg::decideTheWinnerRPC> ||
                          std::is_same_v<M, msg::setTrickWinner> || std::is_same_v<M, msg::sendCurrentStateRPC> ||
                          std::is_same_v<M, msg::broadcastRematchRequest> || std::is_same_v<M, msg::cannotStartGame>)
                return fromMaster;
            else if constexpr (std::is_same_v<M, msg::discardCardRPC>)
                return m.player == sender;
            else if constexpr (std::is_same_v<M, msg::playAICardRPC>)
                return forSeat(m.player);
            else if constexpr (std::is_same_v<M, msg::hideCardRPC>)
                return forSeat(m.playerID);
            else if constexpr (std::is_same_v<M, msg::setPlayerAsAiRPC>)
                return m.playerID == sender || m.playerID == -1;
            else if constexpr (std::is_same_v<M, msg::requestCurrentStateRPC> ||
                               std::is_same_v<M, msg::rematchRequest> || std::is_same_v<M, msg::rematchResponse>)
                return m.playerID == sender;
            else
                return true; // acknowledgements and the reveal request (checked by the table)
        },
        message);
}

void PhotonManager::transmit(const TableMessage& message)
{
    // Without a room the message is dropped and not kept for later.
    if (!mRoom)
        return;
    mLink.send(relay::OpRaiseMessage{wireTarget(messageTarget(message)), relay::encodeTableMessage(toWire(message))});
}

void PhotonManager::send(const TableMessage& message)
{
    // What the others would drop is not sent either, nor run here: a client that just stopped
    // being master (a step of its was still under way) does not act for the room any more.
    if (mRoom && !senderMayDeliver(mRoom->localActor, message)) {
        Game::Log("PhotonManager: " + std::string(messageName(message)) + " is not this client's to send; not sent",
                  LogType::Warning);
        return;
    }
    // What the sender operation does before it sends.
    if (std::holds_alternative<msg::setCardIndices>(message))
        mCounters.mShuffled = 0;
    if (std::holds_alternative<msg::ackDealRPC>(message))
        setGameState(table::GameState::GameOn);

    // Sent before it is run here, because running it may send further messages: the last shuffle
    // acknowledgement makes the master send the deal. The others then receive them in the order of
    // cause and effect.
    transmit(message);
    // A message for the others only is not run by its sender; for the rest the sender handles its
    // own copy here, so its acknowledgement counts like anyone else's.
    if (messageTarget(message) != MessageTarget::OthersBuffered && mRoom)
        dispatch(mRoom->localActor, message);

    // Done after the dispatch, so the sender ends in the ready state whether it is master or not.
    if (std::holds_alternative<msg::tableSetRPC>(message)) {
        setGameState(table::GameState::TableReady);
        mCounters.mNumOfActivePlayers = CurrentRoomPlayerCount();
    }
}

void PhotonManager::makeTeams()
{
    auto& events = TableNetEvents::current();
    // The teams come first, and only then does the shuffle begin.
    events.onMakeTeams.raise();
    events.onTimeToShuffle.raise();
}

void PhotonManager::tableSet() { send(msg::tableSetRPC{}); }

void PhotonManager::acknowledgeDeal() { send(msg::ackDealRPC{}); }

void PhotonManager::onDealFinished()
{
    mCounters.mPrevMasterClient = masterActor();
    // Without a connection no acknowledgement could reach the master, so none is tried.
    if (mConnected)
        acknowledgeDeal();
}

void PhotonManager::onPlayerTimedOut(int playerId)
{
    log("PhotonManager: the turn of " + std::to_string(playerId) + " ran out");
}

void PhotonManager::dealPlayerCards()
{
    // Moves one stage per call. The else keeps a ready table from passing through dealer decided
    // to game on in a single deal.
    if (gameState() == table::GameState::DealerDecided)
        setGameState(table::GameState::GameOn);
    else if (gameState() == table::GameState::TableReady)
        setGameState(table::GameState::DealerDecided);
    send(msg::dealCards{});
}

// Clears the play counters but, unlike Connect(), leaves the rematch tallies, the room and the
// connection as they are.
void PhotonManager::reset()
{
    log("Photonmanager reset Called");
    setGameState(table::GameState::NotYet);
    mCounters.mNumOfActivePlayers = mCounters.mTimer = mCounters.mDiscarded = mCounters.mDealAck = 0;
    mCounters.mHideAck = mCounters.mFirstTurnDecided = mCounters.mShuffled = mCounters.mTableSet = 0;
    mCounters.mIsTimeOut = false;
}

void PhotonManager::startNextOnlineGame()
{
    reset();
    // The people are still in the room, so the start is run again directly; on clients that are
    // not master it stops after the log line.
    onPlayersFound();
}

// Only clears the state; unlike the random table, nothing here starts the next game.
void PhotonManager::startNextPrivateGame() { reset(); }

void PhotonManager::sendRematchRequest(int playerID)
{
    log("sendRematchRequest " + std::to_string(playerID));
    // The id must be this player's own actor number, or the sender check in send() refuses the
    // request.
    send(msg::rematchRequest{playerID});
}

void PhotonManager::sendRematchResponse(bool response, int playerID) { send(msg::rematchResponse{response, playerID}); }

void PhotonManager::dispatch(int sender, const TableMessage& message)
{
    // Calls can nest, since a branch below may send a message that is dispatched here again.
    // Saving the outer sender lets mSender be right again once the inner call returns.
    const int previous = mSender;
    mSender = sender;
    auto& ev = TableNetEvents::current();
    RoomCounters& c = mCounters;
    // Read once, so the whole message is handled in one role even if a listener changes the room
    // meanwhile.
    const bool master = isMasterClient();
    // The required number is asked for afresh at each count, so a change in it takes effect with
    // the next acknowledgement.
    auto complete = [this](int count) { return count >= getAcksRequired(); };

    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, msg::transferPlayersInfo>) {
                ev.onPlayersInfoReceived.raise(m.names, m.urls);
            } else if constexpr (std::is_same_v<M, msg::tableSetRPC>) {
                ++c.mTableSet;
                if (master) {
                    // If four acknowledgements are required, the first three only raise the count;
                    // the fourth marks the table ready, clears the tallies and starts the teams.
                    if (complete(c.mTableSet)) {
                        setGameState(table::GameState::TableReady);
                        c.mFirstTurnDecided = c.mShuffled = c.mTableSet = 0;
                        makeTeams();
                    }
                } else {
                    c.mFirstTurnDecided = c.mShuffled = c.mTimer = 0;
                    // The other clients stop waiting for people: the flag ends their timer ticks.
                    c.mIsTimeOut = true;
                }
            } else if constexpr (std::is_same_v<M, msg::setTeamInfoRPC>) {
                // Only the master may send this, so on the master it is its own copy and is
                // skipped.
                if (!master)
                    ev.onTeamInfo.raise(m.teamID, m.playerIds, m.gameMode, m.rematch);
            } else if constexpr (std::is_same_v<M, msg::ackTeamInfoReceivedRPC>) {
                ++c.mTeamInfoReceived;
                if (master) {
                    if (complete(c.mTeamInfoReceived))
                        c.mTeamInfoReceived = 0;
                } else {
                    c.mIsTimeOut = true;
                }
            } else if constexpr (std::is_same_v<M, msg::setCardIndices>) {
                ev.onUpdateCardIndices.raise(m.indices);
            } else if constexpr (std::is_same_v<M, msg::acknowledgeCardShuffle>) {
                ++c.mShuffled;
                if (master && complete(c.mShuffled)) {
                    // Cleared before the deal is sent, so an acknowledgement for a later shuffle
                    // starts a new count.
                    c.mShuffled = 0;
                    if (gameState() == table::GameState::TableReady)
                        setGameState(table::GameState::DealerDecided);
                    send(msg::dealCards{});
                }
            } else if constexpr (std::is_same_v<M, msg::dealCards>) {
                c.mShuffled = c.mTableSet = 0;
                ev.onDealCards.raise();
            } else if constexpr (std::is_same_v<M, msg::onFirstTurnDecidedRPC>) {
                ++c.mFirstTurnDecided;
                if (master && complete(c.mFirstTurnDecided)) {
                    c.mFirstTurnDecided = 0;
                    log("Calling deal cards");
                    // The deal goes out while the state is still the old one; the state moves on
                    // afterwards, and only from dealer decided.
                    send(msg::dealCards{});
                    if (gameState() == table::GameState::DealerDecided)
                        setGameState(table::GameState::GameOn);
                }
            } else if constexpr (std::is_same_v<M, msg::ackDealRPC>) {
                ++c.mDealAck;
                if (master && complete(c.mDealAck)) {
                    c.mDealAck = 0;
                    // The first turn is given only after enough clients have reported their cards
                    // dealt, so nobody plays onto an unfinished deal.
                    setGameState(table::GameState::GameOn);
                    ev.onSetFirstTurn.raise();
                }
            } else if constexpr (std::is_same_v<M, msg::setTurnRPC>) {
                // Each turn starts its own count of discard acknowledgements.
                c.mDiscarded = 0;
                ev.onSetPlayerTurn.raise(m.player);
            } else if constexpr (std::is_same_v<M, msg::discardCardRPC> || std::is_same_v<M, msg::playAICardRPC>) {
                // A person's card and a computer player's card look the same to the table; they
                // differ only in who may send them.
                ev.onPlayerDropCard.raise(m.player, m.card);
            } else if constexpr (std::is_same_v<M, msg::ackPlayerDiscardRPC>) {
                ++c.mDiscarded;
                // The master moves the turn on only when enough clients have shown the card, which
                // keeps slower ones in step.
                if (master && complete(c.mDiscarded)) {
                    c.mDiscarded = 0;
                    ev.onTimeToChangeTurn.raise();
                }
            } else if constexpr (std::is_same_v<M, msg::decideTheWinnerRPC>) {
                if (master) {
                    ev.onDecideTheWinner.raise();
                    c.mDiscarded = c.mSetTurn = 0;
                }
            } else if constexpr (std::is_same_v<M, msg::setTrickWinner>) {
                ev.onSetTrickWinner.raise(m.winnerID, m.mindiCount);
            } else if constexpr (std::is_same_v<M, msg::ackSetTurnRPC>) {
                ++c.mSetTurn;
                // Unlike most counts here, this one is completed by every client for itself, not
                // by the master alone.
                if (complete(c.mSetTurn)) {
                    c.mSetTurn = 0;
                    log("PhotonManager: All Players Acked Set Turn");
                    ev.onAllPlayersSetTurn.raise();
                }
            } else if constexpr (std::is_same_v<M, msg::gameOverRPC>) {
                ev.onGameOver.raise();
            } else if constexpr (std::is_same_v<M, msg::hideCardRPC>) {
                ev.onHideCard.raise(m.playerID, m.cardName);
            } else if constexpr (std::is_same_v<M, msg::ackHideCardRPC>) {
                ++c.mHideAck;
                if (c.mHideAck == getAcksRequired()) {
                    c.mHideAck = 0;
                    // Hiding a card ends in the same event as setting a turn, so play continues
                    // along one path after either.
                    ev.onAllPlayersSetTurn.raise();
                }
            } else if constexpr (std::is_same_v<M, msg::requestHiddenCardRPC>) {
                ev.onRequestForHiddenCard.raise();
            } else if constexpr (std::is_same_v<M, msg::setPlayerAsAiRPC>) {
                // Away adds one and back takes one off. The floor keeps a repeated "back" from
                // driving the count below zero.
                c.mNumOfPausedPlayers = std::max(0, c.mNumOfPausedPlayers + (m.state ? 1 : -1));
                log("PhotonManager: player " + std::to_string(m.playerID) + (m.state ? " is away" : " is back") +
                    ", away: " + std::to_string(c.mNumOfPausedPlayers));
                ev.onSetPlayerState.raise(m.playerID, m.state);
            } else if constexpr (std::is_same_v<M, msg::requestCurrentStateRPC>) {
                // One client answers, so the player who asks does not get several versions of the
                // table.
                if (master) {
                    log("PhotonManager: " + std::to_string(m.playerID) + " asks for the table");
                    ev.onRequestCurrentState.raise(m.playerID);
                }
            } else if constexpr (std::is_same_v<M, msg::sendCurrentStateRPC>) {
                rules::GamePlayState s;
                s.playerIds = m.players;
                s.playerCardCount = m.playerCardCount;
                s.playerCards = m.cardStrings;
                s.discardPlayerIds = m.discardPlayers;
                s.discardCards = m.discardCards;
                s.discardCardNames = m.discardCardNames;
                s.hiddenCardPlayer = m.hiddenPlayer;
                s.hiddenCard = m.hiddenCard;
                // The number is taken over as it came, so the wire values and the values of this
                // enum have to agree.
                s.gameState = static_cast<rules::GameState>(m.gameState);
                ev.onCurrentStateReceived.raise(m.playerID, m.currentTurn, m.turnTime, s);
            } else if constexpr (std::is_same_v<M, msg::rematchRequest>) {
                // The flag is set when the broadcast is dispatched and cleared when the answers
                // are complete, so further requests in between start no second round.
                if (master && !c.mRematchRequested)
                    send(msg::broadcastRematchRequest{m.playerID});
            } else if constexpr (std::is_same_v<M, msg::broadcastRematchRequest>) {
                c.mRematchRequested = true;
                ev.onRematchRequestReceived.raise(m.playerID);
            } else if constexpr (std::is_same_v<M, msg::rematchResponse>) {
                ++c.mRematchResponses;
                if (m.response)
                    ++c.mRematchPlayers;
                // Refusals count as answers too: at a table of four with three accepting, the
                // fourth answer ends the round and reports 3.
                if (c.mRematchResponses >= mTotalPlayers) {
                    // Copied before the tallies are cleared, since the event below still needs the
                    // number. Every client clears its tallies, but only the master starts the
                    // rematch.
                    const int accepted = c.mRematchPlayers;
                    c.mRematchRequested = false;
                    c.mRematchPlayers = c.mRematchResponses = 0;
                    if (master)
                        ev.onStartRematch.raise(accepted);
                }
            } else if constexpr (std::is_same_v<M, msg::cannotStartGame>) {
                ev.onCannotStartGame.raise();
            }
        },
        message);
    // Gives an enclosing dispatch its own sender back.
    mSender = previous;
}

} // namespace mindi
