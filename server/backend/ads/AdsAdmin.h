// The advertising module's part of the admin command line: units and their fill rates (to
// try no-fill and slow-fill paths), and the creatives (add, list, disable).
#pragma once

#include "Clock.h"
#include "AdsStore.h"

#include <string>
#include <vector>

namespace mindi::backend::ads {

// Commands of this module start with "ads-".
bool isAdsCommand(const std::vector<std::string>& args);
// The usage lines of these commands.
const char* adsUsage();
// args: the words after "admin"; returns the process exit status.
int runAdsAdmin(AdsStore& store, const Clock& clock, const std::vector<std::string>& args);

} // namespace mindi::backend::ads
