// What each operation of the account service does, free of HTTP and JSON: the request's
// decoded values in, a result or one ApiError out. Dependencies (store, rank index, ticket
// signer, clock, settings) are passed in explicitly.
#pragma once

#include "ApiError.h"
#include "Clock.h"
#include "RankIndex.h"
#include "Store.h"
#include "Ticket.h"

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mindi::backend {

struct Settings {
    std::string titleId;           // empty: any title id is taken
    std::string currency = "CN";   // the one virtual currency
    int64_t initialDeposit = 1000; // coins of a new account
    int64_t maxBalance = 2147483647;
    int64_t ticketLifetime = 24 * 3600; // seconds
    int maxFriends = 500;
    std::vector<std::string> statistics{"HighScoreLeaderboard", "WeeklyLeaderboard"};
    std::vector<std::string> weeklyStatistics{"WeeklyLeaderboard"};
};

template <typename T>
using CoreResult = Result<T, ApiError>;

struct LoginOutcome {
    LoginData data;
    std::string ticket;
    std::map<std::string, std::string> titleData;
};

struct BoardEntry {
    Profile profile;
    int64_t value = 0;
    int64_t position = 0;
};

struct Board {
    std::vector<BoardEntry> entries;
    int64_t version = 0;
    std::optional<int64_t> nextReset; // weekly statistics only
};

struct StatUpdate {
    std::string name;
    int64_t value = 0;
    std::optional<int64_t> version;
};

class Core {
public:
    Core(Store& store, RankIndex& ranks, const TicketSigner& signer, const Clock& clock, Settings settings)
        : mStore(store), mRanks(ranks), mSigner(signer), mClock(clock), mSettings(std::move(settings))
    {}

    const Settings& settings() const { return mSettings; }
    const Clock& clock() const { return mClock; }

    CoreResult<TicketClaims> authenticate(const std::string& ticket) const;

    // known: the account as findLogins read it just before, which spares the store a read.
    CoreResult<LoginOutcome> login(const std::string& titleId, const std::string& customId, bool create,
                                   LoginData* known = nullptr);
    std::vector<std::optional<LoginData>> findLogins(const std::vector<std::string>& customIds);
    CoreResult<Unit> setDisplayName(const TicketClaims& who, const std::string& name);
    CoreResult<Unit> setAvatarUrl(const TicketClaims& who, const std::string& url);
    CoreResult<int64_t> updateUserData(const TicketClaims& who, const std::vector<DataChange>& changes, Permission p);
    // Another player's data is limited to its public records.
    CoreResult<std::pair<std::string, UserData>> userData(const TicketClaims& who,
                                                          const std::optional<std::string>& playFabId,
                                                          const std::vector<std::string>& keys);
    // Returns (balance, change). subtract: the amount is taken away.
    CoreResult<int64_t> changeCurrency(const TicketClaims& who, const std::string& code, int64_t amount, bool subtract);
    CoreResult<Unit> updateStatistics(const TicketClaims& who, const std::vector<StatUpdate>& updates);
    CoreResult<std::vector<StatValue>> statistics(const TicketClaims& who, const std::vector<std::string>& names);
    CoreResult<Board> leaderboard(const std::string& name, int64_t start, int64_t count,
                                  std::optional<int64_t> version);
    CoreResult<Board> leaderboardAround(const TicketClaims& who, const std::optional<std::string>& playFabId,
                                        const std::string& name, int64_t count, std::optional<int64_t> version);
    CoreResult<Board> friendLeaderboardAround(const TicketClaims& who, const std::string& name, int64_t count,
                                              std::optional<int64_t> version);
    CoreResult<std::vector<Profile>> friends(const TicketClaims& who);
    CoreResult<Unit> addFriend(const TicketClaims& who, const std::string& friendPlayFabId);
    CoreResult<Unit> removeFriend(const TicketClaims& who, const std::string& friendPlayFabId);
    CoreResult<Unit> writeEvent(const TicketClaims& who, const std::string& name, const std::string& body);
    CoreResult<std::vector<NewsItem>> news(int count);
    CoreResult<Account> accountInfo(const TicketClaims& who, const std::optional<std::string>& playFabId);
    CoreResult<std::map<std::string, std::string>> titleData(const std::vector<std::string>& keys);

    bool knownStatistic(const std::string& name) const;
    int64_t currentVersion(const std::string& name) const;
    std::vector<StatKey> currentStatistics() const;

private:
    CoreResult<std::map<std::string, std::string>> cachedTitleData();
    CoreResult<StatKey> boardKey(const std::string& name, std::optional<int64_t> version) const;
    CoreResult<Board> withProfiles(const std::vector<RankBoard::Entry>& entries, const StatKey& key);
    bool weekly(const std::string& name) const;

    Store& mStore;
    RankIndex& mRanks;
    const TicketSigner& mSigner;
    const Clock& mClock;
    Settings mSettings;

    // Statistic writes of one player are applied to the index in the order the store made them.
    std::array<std::mutex, 64> mStatLocks;

    std::mutex mTitleMutex;
    std::map<std::string, std::string> mTitleData;
    std::chrono::steady_clock::time_point mTitleRead{};
    bool mTitleLoaded = false;
};

ApiError storeError(StoreError e);

} // namespace mindi::backend
