/*
 * Fetches the relay event record from the required AppContext, creating it on first use.
 */
#include "protocol/Relay.h"

#include "engine/AppContext.h"

namespace mindi {

RelayEvents& RelayEvents::current() { return AppContext::require().getOrCreate<RelayEvents>(); }

} // namespace mindi
