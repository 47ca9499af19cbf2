// What the game scene's interface asks of services that live in other parts of the program:
// the relay connection and the advertisements. The interfaces live with the other seams below
// the table; the program wires each implementation into the device's record when it starts
// (and takes it out before it goes). While one is missing, the interface leaves out the steps
// that need it: a departure has no room to leave, and no interstitial comes before leaving
// the table. A game's coins, statistics and achievements are booked by the table's GameBook,
// not here.
#pragma once

#include "protocol/Advertising.h"
#include "protocol/Relay.h"

namespace mindi {

struct HudServices {
    RelayService* relay = nullptr;
    AdvertisingService* ads = nullptr;

    // The current device's record.
    static HudServices& current();
};

} // namespace mindi
