// Table messages on the relay's wire: each typed message becomes its name and its arguments in
// declared order (an empty array travels as absent), and back. Reading is strict: an unknown
// name, a missing or extra argument or an argument of another type is refused, so a peer's
// frame can never become a message it did not spell out.
#pragma once

#include "RelayWire.h"
#include "protocol/TableMessages.h"

#include <optional>
#include <string_view>

namespace mindi {

relay::TableMessage toWire(const TableMessage& message);
std::optional<TableMessage> fromWire(const relay::TableMessage& wire);

// The relay's delivery target of a message.
relay::MessageTarget wireTarget(MessageTarget target);

} // namespace mindi
