// The backend's virtual-currency operations as the coin balance uses them. The backend client
// implements it and connects itself with Currency::connectBackend; with none connected a
// balance change stays on the device.
#pragma once

#include <functional>
#include <string>

namespace mindi {

struct VirtualCurrencyResult {
    bool ok = false;
    int balance = 0;          // the backend's new balance, on success
    std::string errorMessage; // on failure
};
using VirtualCurrencyCallback = std::function<void(const VirtualCurrencyResult&)>;

class CurrencyBackend {
public:
    virtual ~CurrencyBackend() = default;
    virtual void AddUserVirtualCurrency(int amount, const std::string& virtualCurrency, VirtualCurrencyCallback done) = 0;
    virtual void SubtractUserVirtualCurrency(int amount, const std::string& virtualCurrency,
                                             VirtualCurrencyCallback done) = 0;
};

} // namespace mindi
