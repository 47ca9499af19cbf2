/*
 * Answers the current device's settings record, creating it on first use.
 */
#include "config/TableSettings.h"

#include "engine/AppContext.h"

namespace mindi {

TableSettings& TableSettings::current() { return AppContext::require().getOrCreate<TableSettings>(); }

} // namespace mindi
