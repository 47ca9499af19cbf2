// The table's settings that outlive a scene: written by the menu before the table scene loads,
// read by the table, its interface and the network client. One record per device.
#pragma once

#include <string>

namespace mindi {

struct TableSettings {
    int mTableType = 0;  // Constants::OFFLINE, MULTIPLAYER, FAKE_MULTIPLAYER, PRIVATE_TABLE
    int mGameMode = 101; // CUT_MODE until the menu sets it
    int mBets = 100;     // one player's stake for one game
    int mTotalPlayers = 4;
    std::string mJoinRoomCode;
    bool mPrivateRoomCreated = false;
    bool mDealing = false;
    bool mQuitting = false;
    bool mDeliberateQuit = false;

    // The current device's record.
    static TableSettings& current();
};

} // namespace mindi
