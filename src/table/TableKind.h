#pragma once

// What differs between the kinds of table, in one record: the steps of the table read it
// instead of asking which kind they are at. Offline and fake tables keep their own time on the
// device; online tables are paced by the room and wait for its acknowledgements.

#include "cards/Constants.h"

namespace mindi {

struct TableKindRules {
    // The room relays every table message and its master client applies them; otherwise the
    // device is the only authority and runs each message's step at once.
    bool roomIsAuthority = false;
    // The pause screen may stop the table's clock (nobody stops the others' clock online).
    bool pauseHoldsClock = true;
    // Wait before the deal starts, after the first turn is decided.
    float distributionDelay = 0.1f;
    // Every hand is turned face up when the hidden card is chosen (online only the local hand).
    bool allHandsFaceUp = true;
    // Whether the trump duty passes on to the next player who cannot follow suit.
    bool trumpDutyPassesOn = true;
    // The end of a game waits for the room's acknowledgement rather than its own clock.
    bool endAwaitsAcknowledgement = false;
    // The seats turn so the player of this device's room identity sits at the bottom.
    bool seatsFromRoomIdentity = false;
    // A turn's timer starts at once at the turn rather than on the turn's own delay.
    bool turnTimerAtOnce = false;
    // The local player's picture is the device profile's (online the room's avatar stands).
    bool localPictureFromProfile = true;
    // The dealing phase is told to the room's shared state while the cards fly.
    bool announcesDealing = false;

    static TableKindRules forTableType(int tableType)
    {
        TableKindRules k;
        const bool online = tableType == Constants::MULTIPLAYER || tableType == Constants::PRIVATE_TABLE;
        k.roomIsAuthority = online;
        k.pauseHoldsClock = !online;
        k.distributionDelay = online ? 2.5f : 0.1f;
        k.allHandsFaceUp = !online;
        k.trumpDutyPassesOn = !online;
        k.endAwaitsAcknowledgement = online;
        k.seatsFromRoomIdentity = online;
        k.turnTimerAtOnce = tableType == Constants::OFFLINE;
        k.localPictureFromProfile = !online;
        k.announcesDealing = online;
        return k;
    }
};

} // namespace mindi
