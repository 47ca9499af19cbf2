/*
 * Pure decisions on the given facts, with no state kept: decideSplash tests mode, network and the
 * login of this run in that order, and the first test that applies settles the outcome.
 */
#include "ui/intro/SplashDecision.h"

namespace mindi {

SplashOutcome decideSplash(const SplashFacts& f)
{
    if (f.mode == GameMode::Offline)
        return f.knownOnDevice ? SplashOutcome::ContinueToMainMenu : SplashOutcome::OpenGuestLoginWindow;
    if (!f.network)
        return f.knownOnDevice ? SplashOutcome::ContinueToMainMenu : SplashOutcome::NoNetworkQuit;
    if (f.loggedInThisRun)
        return SplashOutcome::ContinueToMainMenu;
    // savedGameLost counts only here: with knownOnDevice false it turns OpenLoginScreen into
    // LoginFromSplash, but offline or without a network it changes nothing.
    return f.knownOnDevice || f.savedGameLost ? SplashOutcome::LoginFromSplash : SplashOutcome::OpenLoginScreen;
}

bool awaitsBackendSetup(const SplashFacts& f) { return f.mode == GameMode::Online && f.network; }

const char* splashOutcomeName(SplashOutcome outcome)
{
    switch (outcome) {
    case SplashOutcome::ContinueToMainMenu: return "ContinueToMainMenu";
    case SplashOutcome::LoginFromSplash: return "LoginFromSplash";
    case SplashOutcome::OpenLoginScreen: return "OpenLoginScreen";
    case SplashOutcome::NoNetworkQuit: return "NoNetworkQuit";
    case SplashOutcome::OpenGuestLoginWindow: return "OpenGuestLoginWindow";
    }
    return "";
}

} // namespace mindi
