// The table's state machine value, shared with the relay client (protocol/TableState.h).
#pragma once

#include "protocol/TableState.h"
