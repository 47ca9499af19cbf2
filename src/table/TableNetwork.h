// What the table asks of the network client at an online table (a random table or a private
// one): the points where the room's master decides and broadcasts instead of the table
// deciding alone. The network client implements it and registers itself for its device; with
// none registered the table runs its offline path (offline and fake-multiplayer tables), and
// an online kind of table without one cannot start and says so.
//
// Each call names the step, not the wire format; the client answers later by calling the
// table's handlers (setPlayerTurn, setTrickWinner, onGameOver, ...).
#pragma once

#include "cards/Player.h"

#include <optional>
#include <string>
#include <vector>

namespace mindi {

class TableNetwork {
public:
    virtual ~TableNetwork() = default;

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

    // Seating and dealing.
    virtual void sendTeamInfo(const std::vector<int>& team1Ids, int gameMode, bool rematch) = 0;
    virtual void sendShuffle(const std::vector<int>& dealingOrder) = 0;
    virtual void reportFirstPlayerDecided() = 0;
    // The deal has ended here: remember the master as the previous master and, when
    // connected, acknowledge the deal; the first turn then comes from the master.
    virtual void onDealFinished() = 0;

    // Hide mode.
    virtual void sendHiddenCard(int playerId, const std::string& cardName) = 0;
    virtual void requestHiddenCard() = 0;

    // Turns and tricks.
    virtual void sendDiscard(int playerId, const std::string& cardName) = 0;
    virtual void askMasterToDecideWinner() = 0;
    virtual void sendTrickWinner(int winnerId, int mindiCount) = 0;
    virtual void sendTurn(int playerId) = 0;
    virtual void acknowledgeTurn() = 0;
    virtual void onPlayerTimedOut(int playerId) = 0;
    // Tells every client, this one included, that the game is over.
    virtual void gameOver() = 0;

    // Between games and leaving.
    virtual void startNextOnlineGame() = 0;
    virtual void startNextPrivateGame() = 0;
    virtual void sendRematchRequest() = 0;
    virtual void onContinueToMainMenu() = 0;

    // The device's registered client, or null.
    static TableNetwork* current();
    static void setCurrent(TableNetwork* network);
};

// The advertising the table shows between offline games. The advertising controller
// implements it and registers itself; it reports a closed interstitial by calling
// GamePlayManager::onInterstitalAdClosed().
class TableAds {
public:
    virtual ~TableAds() = default;
    virtual bool isInterstitialDue() = 0;
    virtual void showInterstitial() = 0;

    static TableAds* current();
    static void setCurrent(TableAds* ads);
};

} // namespace mindi
