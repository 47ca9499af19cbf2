// The command line for the people who run the title: title data, news, recorded events, one
// player's account with its balance and ledger, and the load-test helpers (seeding players,
// issuing a ticket). Works on the same database as a running service.
#pragma once

#include "Core.h"

#include <string>
#include <vector>

namespace mindi::backend {

// args: the words after "admin"; returns the process exit status.
int runAdmin(Store& store, const TicketSigner& signer, const Settings& settings, const Clock& clock,
             const std::vector<std::string>& args);

} // namespace mindi::backend
