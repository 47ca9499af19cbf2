/*
 * Applies a coin change by clamping the new balance at 0, telling the listeners the previous and
 * new values, playing the jingle and last storing the balance in the preferences. Adding and
 * subtracting also send the requested amount to the connected backend before that store, while a
 * booked balance skips the request. The listener list and the backend pointer belong to the
 * AppContext, not to a Currency object, so replacing the balance object keeps both.
 */
#include "account/Currency.h"

#include "config/Counters.h"
#include "config/Game.h"
#include "config/PlayerPreference.h"
#include "engine/AppContext.h"
#include "services/SoundManager.h"

#include <algorithm>

namespace mindi {

namespace {

struct CurrencyLinks {
    Event<int, int> coinsUpdated;
    CurrencyBackend* backend = nullptr;
};

CurrencyLinks& links() { return AppContext::require().getOrCreate<CurrencyLinks>(); }

void playJingle()
{
    if (SoundManager* sound = SoundManager::instance())
        sound->PlayOneShot(AudioClips::CoinJingle, 1.0f);
}

} // namespace

Event<int, int>& Currency::OnPlayerCoinsUpdatedEvent() { return links().coinsUpdated; }

void Currency::connectBackend(CurrencyBackend* backend) { links().backend = backend; }

Currency::Currency(int initialCoins) : _totalCoins(std::max(initialCoins, 0))
{
    links().coinsUpdated.raise(0, _totalCoins);
}

void Currency::AddCoins(int amount)
{
    const int previous = _totalCoins;
    _totalCoins = std::max(addSaturating(previous, amount), 0);
    CurrencyLinks& l = links();
    l.coinsUpdated.raise(previous, _totalCoins);
    playJingle();
    if (l.backend) {
        // The reply handler captures nothing, so it stays valid even if this Currency is gone when
        // the answer arrives.
        l.backend->AddUserVirtualCurrency(amount, Game::CURRENCY_COINS, [](const VirtualCurrencyResult& r) {
            if (r.ok)
                Game::Log("Coins Updated. Balance : " + std::to_string(r.balance));
            else
                Game::Log("Coins Updated Failed. Balance : " + r.errorMessage, LogType::Error);
        });
    }
    PlayerPreference::setCoins(_totalCoins);
}

void Currency::ApplyBookedBalance(int balance)
{
    const int previous = _totalCoins;
    _totalCoins = std::max(balance, 0);
    links().coinsUpdated.raise(previous, _totalCoins);
    playJingle();
    PlayerPreference::setCoins(_totalCoins);
}

void Currency::SubtractCoins(int amount)
{
    const int previous = _totalCoins;
    // Widening before the negation keeps INT_MIN from overflowing. A balance of 50 less 80 gives
    // -30, stored as 0, and listeners get (50, 0).
    _totalCoins = std::max(addSaturating(previous, -static_cast<long long>(amount)), 0);
    CurrencyLinks& l = links();
    playJingle();
    l.coinsUpdated.raise(previous, _totalCoins);
    // The backend is asked for the full amount, also when the balance here stopped at 0.
    if (l.backend) {
        l.backend->SubtractUserVirtualCurrency(amount, Game::CURRENCY_COINS, [](const VirtualCurrencyResult& r) {
            if (!r.ok)
                Game::Log("Coins Updated Failed. Balance : " + r.errorMessage, LogType::Error);
        });
    }
    PlayerPreference::setCoins(_totalCoins);
}

} // namespace mindi
