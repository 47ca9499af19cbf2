// What the relay client delivers to the table: one event per received table message and per
// room happening the table acts on, raised on the main thread in arrival order. The table
// subscribes when it becomes active and unsubscribes when it goes; raising an event nobody
// listens to does nothing. One record per device, outliving any one connection.
//
// The room's shared counters (acknowledgements, people, pauses) travel in RoomCounters: the
// relay client counts, the table reads them where a step depends on them (a departure, a new
// master, a pause).
#pragma once

#include "cards/Player.h"
#include "engine/Event.h"
#include "rules/Snapshot.h"

#include <string>
#include <vector>

namespace mindi {

// A person in the room, as the room's player list shows it (ascending actor numbers).
struct RoomPerson {
    NetworkIdentity identity;
    std::string name;      // player property "name"
    std::string avatarUrl; // player property "avatarurl"
    std::string reason;    // player property "reason", empty when absent
    bool hasProperties = false;
};

// The relay client's counters of one room (names as the game has always used them).
struct RoomCounters {
    int mTableSet = 0;
    int mTeamInfoReceived = 0;
    int mShuffled = 0;
    int mFirstTurnDecided = 0;
    int mDealAck = 0;
    int mDiscarded = 0;
    int mSetTurn = 0;
    int mHideAck = 0;
    int mNumOfActivePlayers = 0;
    int mNumOfPausedPlayers = 0;
    int mRematchPlayers = 0;
    int mRematchResponses = 0;
    bool mRematchRequested = false;
    int mTimer = 0;
    bool mIsTimeOut = false;
    int mPrevMasterClient = -1;

    // People awake in the room: the number of acknowledgements a step waits for.
    int getAcksRequired() const { return mNumOfActivePlayers - mNumOfPausedPlayers; }
};

struct TableNetEvents {
    // Room and connection.
    Event<> onJoinRoom;                                    // a room was joined
    Event<const std::vector<RoomPerson>&> onPlayersJoined; // master only
    Event<> onCannotStartGame;
    Event<const std::string&> onJoinPrivateRoomFailed;
    Event<int> onRoomCodeCreated;
    Event<int> onDisconnectedFromPhoton; // the disconnect cause
    Event<const RoomPerson&> onOtherPlayerLeftRoom;
    Event<int> onMasterClientSwitched; // the new master's actor number

    // Table messages.
    Event<const std::vector<std::string>&, const std::vector<std::string>&> onPlayersInfoReceived;
    Event<> onMakeTeams;
    Event<> onTimeToShuffle;
    Event<int, const std::vector<int>&, int, bool> onTeamInfo;
    Event<const std::vector<int>&> onUpdateCardIndices;
    Event<> onDealCards;
    Event<> onSetFirstTurn;
    Event<int> onSetPlayerTurn;
    Event<int, const std::string&> onPlayerDropCard;
    Event<> onTimeToChangeTurn;
    Event<> onDecideTheWinner;
    Event<int, int> onSetTrickWinner;
    Event<> onAllPlayersSetTurn;
    Event<> onGameOver;
    Event<int, const std::string&> onHideCard;
    Event<> onRequestForHiddenCard;
    Event<int, bool> onSetPlayerState;
    Event<int> onRequestCurrentState;
    Event<int, int, float, const rules::GamePlayState&> onCurrentStateReceived;
    Event<int> onRematchRequestReceived;
    Event<int> onStartRematch;

    // The current device's record.
    static TableNetEvents& current();
};

} // namespace mindi
