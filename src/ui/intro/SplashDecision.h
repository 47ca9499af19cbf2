// What the splash screen leads to once it has been shown, from four facts: the title's mode,
// the network, a backend login in this run and a player known on the device.
//
//   online,  network,    logged in this run         -> main menu
//   online,  network,    not logged in, known       -> log in from the splash
//   online,  network,    not logged in, unknown     -> login screen
//   online,  no network, unknown                    -> no-network dialog that quits
//   online,  no network, known                      -> main menu with the local data
//   offline, known                                  -> main menu
//   offline, unknown                                -> guest login window
//
// A device whose saved game could not be read this run has lost its record of the player, not
// the account the device reaches: with a network an online title logs in from the splash as
// for a known player, so the account's name, coins and progress come back.
#pragma once

#include "config/GameData.h"

namespace mindi {

enum class SplashOutcome { ContinueToMainMenu, LoginFromSplash, OpenLoginScreen, NoNetworkQuit, OpenGuestLoginWindow };

struct SplashFacts {
    GameMode mode = GameMode::Offline;
    bool network = false;
    bool loggedInThisRun = false;
    bool knownOnDevice = false; // PlayerPreference::isLoggedIn
    bool savedGameLost = false; // PlayerPreference::savedGameLost
};

SplashOutcome decideSplash(const SplashFacts& facts);

// The outcomes that wait for the backend's set-up event (the online rows with a network).
bool awaitsBackendSetup(const SplashFacts& facts);

const char* splashOutcomeName(SplashOutcome outcome);

} // namespace mindi
