/*
 * Fetches the current device's record from the app context, creating it on first use.
 */
#include "ui/HudServices.h"

#include "engine/AppContext.h"

namespace mindi {

HudServices& HudServices::current() { return AppContext::require().getOrCreate<HudServices>(); }

} // namespace mindi
