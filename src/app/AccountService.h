// Finding the account service for an online run and wiring the backend client into the parts
// that use it. The address comes from --service, then MINDI_SERVICE_URL, then the loopback
// default; when nothing answers at the loopback default the game starts mindi-backend itself
// in the background (beside the game's executable or in the build tree), with one database in
// the user's data folder shared by every --profile, and the service stops itself after ten
// idle minutes (a running game asks it every few seconds whether it answers, so it idles only
// once no game runs). The device counts as connected while the service answers; when it
// answers again after a gap, a player known on the device is logged in again.
#pragma once

#include "engine/Result.h"

#include <filesystem>
#include <string>

namespace mindi {

class AppContext;
struct Options;

constexpr const char* DEFAULT_SERVICE_URL = "http://127.0.0.1:8450";

// The address this run uses.
std::string serviceUrlFor(const Options& options);

// The service's program, or empty when none is found.
std::filesystem::path findBackendProgram();

// The session-ticket key of the local service (made at its first start): the relay checks
// chat tickets against it.
std::filesystem::path localServiceKeyFile();

// Checks the service (starting it at the loopback default when it is not running), makes the
// device's PlayFabManager and connects it. Answers whether the service answered; without one
// the run goes on with the device counted as having no network.
bool connectAccountService(AppContext& ctx, const Options& options);
// Takes the client out of everything it was connected to.
void disconnectAccountService(AppContext& ctx);

} // namespace mindi
