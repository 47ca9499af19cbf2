// The coin balance while the player is logged in to the backend: a change is applied here at
// once (never below 0), mirrored into the local preferences and sent to the backend, whose
// reply is only logged, so the interface never waits for the network.
#pragma once

#include "engine/Event.h"
#include "protocol/Account.h"

namespace mindi {

class Currency {
public:
    explicit Currency(int initialCoins);

    int totalCoins() const { return _totalCoins; }
    void AddCoins(int amount);
    void SubtractCoins(int amount);
    // A credit the backend booked itself (a rewarded advertisement): takes the balance it
    // answered, without asking the backend again.
    void ApplyBookedBalance(int balance);

    // (previous balance, new balance); one list per device.
    static Event<int, int>& OnPlayerCoinsUpdatedEvent();
    // The device's backend for the currency operations; null disconnects.
    static void connectBackend(CurrencyBackend* backend);

private:
    int _totalCoins = 0;
};

} // namespace mindi
