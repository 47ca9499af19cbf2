// The achievements seam now lives with the other backend seams; this name stays for the
// callers that still include it from here.
#pragma once

#include "protocol/Account.h"
