// The account service's storage, one interface with an embedded SQLite implementation and a
// PostgreSQL one. Every operation is one transaction; coin and statistic changes are single
// statements evaluated by the database, so concurrent requests never lose an update.
// Implementations are safe to call from several threads at once.
#pragma once

#include "Result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mindi::backend {

enum class StoreError {
    Unavailable,       // the database failed or cannot be reached
    NotFound,          // no such account
    InsufficientFunds, // a subtraction would take the balance below zero
    BalanceLimit,      // an addition would take the balance past its maximum
    Conflict,          // the row already exists (friends)
};

template <typename T>
using StoreResult = Result<T, StoreError>;

enum class Permission { Private = 0, Public = 1 };

struct Account {
    int64_t seq = 0;
    std::string playFabId;
    std::string customId;
    std::string displayName;
    std::string avatarUrl;
    int64_t created = 0;
};

struct Profile {
    int64_t seq = 0;
    std::string playFabId;
    std::string displayName;
    std::string avatarUrl;
};

struct UserDataRecord {
    std::string value;
    Permission permission = Permission::Private;
    int64_t updated = 0;
};

struct UserData {
    int64_t dataVersion = 0;
    std::map<std::string, UserDataRecord> records;
};

struct StatKey {
    std::string name;
    int64_t version = 0;
};

struct StatValue {
    std::string name;
    int64_t version = 0;
    int64_t value = 0;
};

struct NewAccountTerms {
    std::string currency; // code of the currency granted at creation
    int64_t initialDeposit = 0;
};

struct LoginData {
    Account account;
    bool newlyCreated = false;
    std::map<std::string, int64_t> currencies;
    UserData userData;
    std::vector<StatValue> statistics; // the current versions asked for
};

struct DataChange {
    std::string key;
    std::optional<std::string> value; // nothing: remove the key
};

struct NewsItem {
    int64_t id = 0;
    int64_t time = 0;
    std::string title;
    std::string body;
};

struct EventRecord {
    int64_t id = 0;
    int64_t time = 0;
    std::string playFabId;
    std::string name;
    std::string body; // JSON text
};

struct LedgerEntry {
    int64_t id = 0;
    int64_t time = 0;
    std::string currency;
    int64_t delta = 0;
    int64_t balance = 0;
    std::string reason;
};

struct RankedValue {
    int64_t seq = 0;
    int64_t value = 0;
};

class Store {
public:
    virtual ~Store() = default;

    // Finds the account of customId, or makes it (with the terms' deposit, and a ledger row
    // for it) when create is set. Returns the account with the statistics named in current.
    virtual StoreResult<LoginData> login(const std::string& customId, bool create, const NewAccountTerms& terms,
                                         int64_t now, const std::vector<StatKey>& current) = 0;
    // The accounts of many logins read at once, one entry per custom id in the same order;
    // nothing where the account is unknown or could not be read (login() then decides).
    virtual std::vector<std::optional<LoginData>> findLogins(const std::vector<std::string>& customIds,
                                                             const std::vector<StatKey>& current);
    virtual StoreResult<Account> accountBySeq(int64_t seq) = 0;
    virtual StoreResult<Account> accountByPlayFabId(const std::string& playFabId) = 0;
    virtual StoreResult<Unit> setDisplayName(int64_t seq, const std::string& name) = 0;
    virtual StoreResult<Unit> setAvatarUrl(int64_t seq, const std::string& url) = 0;

    // Applies all changes at once and returns the new data version.
    virtual StoreResult<int64_t> updateUserData(int64_t seq, const std::vector<DataChange>& changes,
                                                Permission permission, int64_t now) = 0;
    // keys empty: every key. publicOnly: leave out private records.
    virtual StoreResult<UserData> userData(int64_t seq, const std::vector<std::string>& keys, bool publicOnly) = 0;

    virtual StoreResult<std::map<std::string, int64_t>> currencies(int64_t seq) = 0;
    // Adds delta (negative to subtract) and writes the ledger row; returns the new balance.
    virtual StoreResult<int64_t> changeCurrency(int64_t seq, const std::string& code, int64_t delta, int64_t maxBalance,
                                                const std::string& reason, int64_t now) = 0;
    virtual StoreResult<std::vector<LedgerEntry>> ledger(int64_t seq, int limit) = 0;
    // The sum of every ledger delta of one currency, and the number of rows.
    virtual StoreResult<std::pair<int64_t, int64_t>> ledgerTotal(int64_t seq, const std::string& code) = 0;

    // Adds each delta to its statistic; returns the new values in the same order.
    virtual StoreResult<std::vector<int64_t>> addStatistics(int64_t seq, const std::vector<StatValue>& deltas) = 0;
    virtual StoreResult<std::vector<StatValue>> statistics(int64_t seq, const std::vector<StatKey>& keys) = 0;
    // Every player's value of one statistic version (to build the rank index).
    virtual StoreResult<std::vector<RankedValue>> statisticBoard(const StatKey& key) = 0;

    virtual StoreResult<std::vector<Profile>> profiles(const std::vector<int64_t>& seqs) = 0;

    virtual StoreResult<Unit> addFriend(int64_t seq, int64_t friendSeq, int64_t now, int maxFriends) = 0;
    virtual StoreResult<Unit> removeFriend(int64_t seq, int64_t friendSeq) = 0;
    virtual StoreResult<std::vector<Profile>> friends(int64_t seq) = 0;

    virtual StoreResult<Unit> writeEvent(int64_t seq, const std::string& name, const std::string& body,
                                         int64_t now) = 0;
    virtual StoreResult<std::vector<EventRecord>> events(int64_t since, int limit) = 0;

    virtual StoreResult<std::vector<NewsItem>> news(int count) = 0;
    virtual StoreResult<int64_t> addNews(const std::string& title, const std::string& body, int64_t now) = 0;

    virtual StoreResult<std::map<std::string, std::string>> titleData() = 0;
    virtual StoreResult<Unit> setTitleData(const std::string& key, const std::string& value, int64_t now) = 0;

    // Makes count accounts "<prefix><i>" with the deposit and random statistics, for load tests.
    virtual StoreResult<int64_t> seedPlayers(int64_t count, const std::string& prefix, const NewAccountTerms& terms,
                                             const std::vector<StatKey>& stats, int64_t now) = 0;
};

// Opens the database named by spec: "postgresql://..." or "postgres://..." for PostgreSQL,
// anything else a SQLite file path. poolSize connections are kept for concurrent callers.
Result<std::unique_ptr<Store>, std::string> openStore(const std::string& spec, int poolSize);

std::unique_ptr<Store> openSqliteStore(const std::string& path, int poolSize, std::string& error);
std::unique_ptr<Store> openPostgresStore(const std::string& url, int poolSize, std::string& error);

std::string newPlayFabId();

} // namespace mindi::backend
