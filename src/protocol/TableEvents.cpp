/*
 * Fetches the table event record from the required AppContext, creating it on first use.
 */
#include "protocol/TableEvents.h"

#include "engine/AppContext.h"

namespace mindi {

TableNetEvents& TableNetEvents::current() { return AppContext::require().getOrCreate<TableNetEvents>(); }

} // namespace mindi
