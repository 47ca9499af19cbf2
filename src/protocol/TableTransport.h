// The seam between the table and the relay client at an online table (a random table or a
// private one), and the advertising the table shows between offline games. The relay client
// implements TableTransport and registers it for its device: the table sends the table
// messages as typed values (TableMessages.h) and asks for the room-level steps below; the
// client delivers what arrives by calling the table's handlers (setPlayerTurn,
// setTrickWinner, onGameOver, ...). With none registered the table runs its offline path
// (offline and fake-multiplayer tables); an online kind of table without one cannot start
// and says so.
#pragma once

#include "cards/Player.h"
#include "protocol/TableEvents.h"
#include "protocol/TableMessages.h"

#include <optional>
#include <string>
#include <vector>

namespace mindi {

class TableTransport {
public:
    virtual ~TableTransport() = default;

    // One table message to its target (messageTarget). All and AllBuffered run this client's
    // own handler at once, inside the send.
    virtual void send(const TableMessage& message) = 0;

    // Start-up: connect, then find, join or create a room for the stake (and room code).
    virtual void connectToTable(int tableType, int bets, const std::string& joinRoomCode) = 0;
    virtual bool isConnected() const = 0;
    virtual bool isMasterClient() const = 0;
    // The relay's identity of this device's person, when connected.
    virtual std::optional<NetworkIdentity> localIdentity() const = 0;
    // Leaves the room if in one and disconnects.
    virtual void leaveRoomAndDisconnect() = 0;
    // The previous master's id as the master-change handling remembers it (-1 on a reset).
    virtual void setPreviousMasterId(int id) = 0;
    // The deal has ended here: the client remembers the master as the previous master and,
    // when connected, acknowledges the deal (ackDealRPC).
    virtual void onDealFinished() = 0;
    // This device's person let the turn run out.
    virtual void onPlayerTimedOut(int playerId) = 0;

    // Between games and leaving: the room's next game, a private table's next game, the way
    // back to the menu.
    virtual void startNextOnlineGame() = 0;
    virtual void startNextPrivateGame() = 0;
    virtual void onContinueToMainMenu() = 0;

    // The room as the table needs it at an online table. The defaults describe a client with
    // no room.
    // The room's people in the service's order (ascending actor numbers).
    virtual std::vector<RoomPerson> roomPlayers() const { return {}; }
    // The room property "bet", -1 when there is none.
    virtual int roomBet() const { return -1; }
    // The actor whose message is being handled (this client's own for its own handler), 0
    // outside a delivery.
    virtual int messageSender() const { return 0; }
    virtual int masterActor() const { return 0; }
    // The client's counters of the room, null without a client.
    virtual RoomCounters* counters() { return nullptr; }
    // The master restarts a stalled deal (dealCards after the state moved on).
    virtual void dealPlayerCards() {}
    // The wait for people is over: the master closes the room and seats the people.
    virtual void onPlayersFound() {}
    // Makes another person the room's master.
    virtual void setMasterClient(int /*actor*/) {}
    // Sets (or, with an empty value, removes) one of this client's player properties.
    virtual void setPlayerProperty(const std::string& /*key*/, const std::string& /*value*/) {}
    // Forgets the "reason" of every person's properties as this client holds them (a new
    // game's teams are formed; a reason left from before must not explain a later departure).
    virtual void forgetDepartureReasons() {}
    // How long the connection may stay silent while the app is in the background.
    virtual void setKeepAliveSeconds(float /*seconds*/) {}

    // The device's registered client, or null.
    static TableTransport* current();
    static void setCurrent(TableTransport* transport);
};

// The advertising the table shows between offline games. The advertising controller
// implements it and registers itself; it reports a closed interstitial by calling the
// table's onInterstitalAdClosed().
class TableAds {
public:
    virtual ~TableAds() = default;
    virtual bool isInterstitialDue() = 0;
    virtual void showInterstitial() = 0;

    static TableAds* current();
    static void setCurrent(TableAds* ads);
};

} // namespace mindi
