// The deployment store: PostgreSQL through libpqxx, a pool of connections with every statement
// prepared once per connection. Coin changes are one statement that updates the balance under
// its guard and writes the ledger row; a login of a known account is one round trip, and the
// logins answered together share one.
#include "Store.h"

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace mindi::backend {

namespace {

// Runs in full at each start. IF NOT EXISTS keeps tables that are already there, so editing a
// column here does not alter an existing database. The player columns hold accounts.id but declare
// no foreign key, so the database does not check them. The CHECK on currency.balance backs up the
// guard in change_currency. The index ledger_player serves the newest-first read of one player,
// and statistics_board serves the read of one name and version.
const char* SCHEMA = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
    id BIGSERIAL PRIMARY KEY,
    playfab_id TEXT NOT NULL UNIQUE,
    custom_id TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    avatar_url TEXT NOT NULL DEFAULT '',
    created BIGINT NOT NULL,
    data_version BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS currency (
    player BIGINT NOT NULL,
    code TEXT NOT NULL,
    balance BIGINT NOT NULL CHECK (balance >= 0),
    PRIMARY KEY (player, code)
);
CREATE TABLE IF NOT EXISTS ledger (
    id BIGSERIAL PRIMARY KEY,
    player BIGINT NOT NULL,
    code TEXT NOT NULL,
    delta BIGINT NOT NULL,
    balance BIGINT NOT NULL,
    reason TEXT NOT NULL,
    time BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS ledger_player ON ledger(player, id);
CREATE TABLE IF NOT EXISTS user_data (
    player BIGINT NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    permission INTEGER NOT NULL,
    updated BIGINT NOT NULL,
    PRIMARY KEY (player, key)
);
CREATE TABLE IF NOT EXISTS statistics (
    player BIGINT NOT NULL,
    name TEXT NOT NULL,
    version BIGINT NOT NULL,
    value BIGINT NOT NULL,
    PRIMARY KEY (player, name, version)
);
CREATE INDEX IF NOT EXISTS statistics_board ON statistics(name, version, value);
CREATE TABLE IF NOT EXISTS friends (
    player BIGINT NOT NULL,
    friend BIGINT NOT NULL,
    created BIGINT NOT NULL,
    PRIMARY KEY (player, friend)
);
CREATE TABLE IF NOT EXISTS title_data (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS news (
    id BIGSERIAL PRIMARY KEY,
    time BIGINT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS events (
    id BIGSERIAL PRIMARY KEY,
    player BIGINT NOT NULL,
    name TEXT NOT NULL,
    body TEXT NOT NULL,
    time BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS events_time ON events(time);
)SQL";

// One prepared statement: the name passed to exec_prepared and the SQL behind it. Both point at
// string literals, so nothing has to be freed.
struct Statement {
    const char* name;
    const char* sql;
};

// connect() prepares this whole table on each connection. The methods bind parameters by position
// and read columns by index, so reordering a SELECT list or the $ numbers here means changing the
// matching code as well. The columns of "login" must also stay in step with loginGroupSql(),
// because readLogin() decodes both.
const Statement STATEMENTS[] = {
    {"login",
     "SELECT a.id, a.playfab_id, a.custom_id, a.display_name, a.avatar_url, a.created, a.data_version, "
     " coalesce((SELECT json_agg(json_build_array(code, balance)) FROM currency WHERE player = a.id), '[]'), "
     " coalesce((SELECT json_agg(json_build_array(key, value, permission, updated)) FROM user_data WHERE player = "
     "a.id), '[]'), "
     " coalesce((SELECT json_agg(json_build_array(s.name, s.version, s.value)) FROM statistics s "
     "   JOIN unnest($2::text[], $3::bigint[]) AS k(name, version) ON s.name = k.name AND s.version = k.version "
     "   WHERE s.player = a.id), '[]') "
     "FROM accounts a WHERE a.custom_id = $1"},
    {"create_account",
     "INSERT INTO accounts(playfab_id, custom_id, created) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING id"},
    {"custom_id_taken", "SELECT 1 FROM accounts WHERE custom_id = $1"},
    {"insert_currency", "INSERT INTO currency(player, code, balance) VALUES ($1, $2, $3)"},
    {"insert_ledger", "INSERT INTO ledger(player, code, delta, balance, reason, time) VALUES ($1, $2, $3, $4, $5, $6)"},
    {"account_by_seq",
     "SELECT id, playfab_id, custom_id, display_name, avatar_url, created FROM accounts WHERE id = $1"},
    {"account_by_playfab_id",
     "SELECT id, playfab_id, custom_id, display_name, avatar_url, created FROM accounts WHERE playfab_id = $1"},
    {"set_display_name", "UPDATE accounts SET display_name = $2 WHERE id = $1"},
    {"set_avatar_url", "UPDATE accounts SET avatar_url = $2 WHERE id = $1"},
    {"bump_data_version", "UPDATE accounts SET data_version = data_version + 1 WHERE id = $1 RETURNING data_version"},
    {"put_user_data",
     "INSERT INTO user_data(player, key, value, permission, updated) VALUES ($1, $2, $3, $4, $5) "
     "ON CONFLICT (player, key) DO UPDATE SET value = EXCLUDED.value, permission = EXCLUDED.permission, "
     "updated = EXCLUDED.updated"},
    {"remove_user_data", "DELETE FROM user_data WHERE player = $1 AND key = $2"},
    {"data_version", "SELECT data_version FROM accounts WHERE id = $1"},
    {"user_data_all", "SELECT key, value, permission, updated FROM user_data WHERE player = $1"},
    {"user_data_keys",
     "SELECT key, value, permission, updated FROM user_data WHERE player = $1 AND key = ANY($2::text[])"},
    {"currencies", "SELECT code, balance FROM currency WHERE player = $1"},
    // The guard and the change are one statement, and the ledger row comes with it.
    {"change_currency",
     "WITH u AS (UPDATE currency SET balance = balance + $1 "
     "  WHERE player = $2 AND code = $3 AND balance + $1 >= 0 AND balance + $1 <= $4 RETURNING balance) "
     "INSERT INTO ledger(player, code, delta, balance, reason, time) "
     "SELECT $2, $3, $1, balance, $5, $6 FROM u RETURNING balance"},
    {"account_exists", "SELECT 1 FROM accounts WHERE id = $1"},
    {"ledger", "SELECT id, time, code, delta, balance, reason FROM ledger WHERE player = $1 ORDER BY id DESC LIMIT $2"},
    {"ledger_total", "SELECT coalesce(sum(delta), 0)::bigint, count(*) FROM ledger WHERE player = $1 AND code = $2"},
    {"add_statistic",
     "INSERT INTO statistics(player, name, version, value) VALUES ($1, $2, $3, $4) "
     "ON CONFLICT (player, name, version) DO UPDATE SET value = statistics.value + EXCLUDED.value RETURNING value"},
    {"statistic", "SELECT value FROM statistics WHERE player = $1 AND name = $2 AND version = $3"},
    {"statistic_board", "SELECT player, value FROM statistics WHERE name = $1 AND version = $2"},
    {"profiles", "SELECT id, playfab_id, display_name, avatar_url FROM accounts WHERE id = ANY($1::bigint[])"},
    {"friend_count", "SELECT count(*) FROM friends WHERE player = $1"},
    {"add_friend", "INSERT INTO friends(player, friend, created) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"},
    {"remove_friend", "DELETE FROM friends WHERE player = $1 AND friend = $2"},
    {"friends",
     "SELECT a.id, a.playfab_id, a.display_name, a.avatar_url FROM friends f JOIN accounts a ON a.id = f.friend "
     "WHERE f.player = $1 ORDER BY f.created, a.id"},
    {"write_event", "INSERT INTO events(player, name, body, time) VALUES ($1, $2, $3, $4)"},
    {"events", "SELECT e.id, e.time, coalesce(a.playfab_id, ''), e.name, e.body FROM events e "
               "LEFT JOIN accounts a ON a.id = e.player WHERE e.time >= $1 ORDER BY e.id LIMIT $2"},
    {"news", "SELECT id, time, title, body FROM news ORDER BY time DESC, id DESC LIMIT $1"},
    {"add_news", "INSERT INTO news(time, title, body) VALUES ($1, $2, $3) RETURNING id"},
    {"title_data", "SELECT key, value FROM title_data"},
    {"set_title_data", "INSERT INTO title_data(key, value, updated) VALUES ($1, $2, $3) "
                       "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value, updated = EXCLUDED.updated"},
};

// The login read for several custom ids at once: the columns of "login", the statistic keys
// in $1 and $2, the ids from $3 on. A few sizes are prepared; a smaller group repeats its
// first id to fill one.
constexpr int LOGIN_GROUP_SIZES[] = {2, 4, 8, 16, 32};
// Must equal the last and largest entry of LOGIN_GROUP_SIZES, which must stay ascending.
// findLogins() cuts groups to this length and dereferences the first size that fits without
// testing for the end of the array.
constexpr size_t MAX_LOGIN_GROUP = 32;

// Used both to prepare and to execute, so the two sides cannot drift apart: size 8 gives
// "login_group_8".
std::string loginGroupName(int size) { return "login_group_" + std::to_string(size); }

// Builds the statement for one fixed number of ids. Only placeholders are joined into the text;
// the ids themselves are bound at execution.
std::string loginGroupSql(int size)
{
    // The first two parameters are the statistic names and versions, so the ids start at $3: size
    // 2 gives "$3, $4", and size 32 ends at $34.
    std::string ids;
    for (int i = 0; i < size; ++i)
        ids += (i ? ", $" : "$") + std::to_string(i + 3);
    // The coalesce calls matter because json_agg over no rows yields NULL. With '[]' a player
    // without coins, data or statistics still gives readLogin() an array to parse.
    return "SELECT a.id, a.playfab_id, a.custom_id, a.display_name, a.avatar_url, a.created, a.data_version, "
           " coalesce((SELECT json_agg(json_build_array(code, balance)) FROM currency WHERE player = a.id), '[]'), "
           " coalesce((SELECT json_agg(json_build_array(key, value, permission, updated)) FROM user_data "
           "   WHERE player = a.id), '[]'), "
           " coalesce((SELECT json_agg(json_build_array(s.name, s.version, s.value)) FROM statistics s "
           "   JOIN unnest($1::text[], $2::bigint[]) AS k(name, version) ON s.name = k.name AND s.version = k.version "
           "   WHERE s.player = a.id), '[]') "
           "FROM accounts a WHERE a.custom_id IN (" +
           ids + ")";
}

// A PostgreSQL array literal of texts; every element quoted and escaped.
std::string textArray(const std::vector<std::string>& items)
{
    // No items give "{}", which PostgreSQL reads as an empty array.
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (char c : items[i]) {
            // Inside quotes only the double quote and the backslash are special, so a"b becomes
            // {"a\"b"}. The quotes around each element also keep commas, braces, empty texts and
            // the word NULL as plain text.
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// The bigint counterpart of textArray(). Digits and a minus sign need no quoting, so 3 and -1
// become {3,-1}.
std::string intArray(const std::vector<int64_t>& items)
{
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(items[i]);
    }
    return out + "}";
}

// Each public operation borrows one connection through run() and does its work in the lambda
// passed there. Single statements and plain reads use pqxx::nontransaction, where each statement
// commits by itself. Changes made of several statements use pqxx::work, which rolls back when it
// is destroyed without commit(), so an early return or an exception in the middle leaves nothing
// half done.
class PgStore final : public Store {
public:
    // Creates the tables on a connection of its own, then fills the pool. It must finish before
    // other threads use the store, because it fills mFree and mAll without taking the lock.
    bool open(const std::string& url, int poolSize, std::string& error)
    {
        // Kept because run() calls connect() again later to replace a broken connection.
        mUrl = url;
        try {
            {
                // The tables have to be committed before the pool is built, since connect()
                // prepares statements that refer to them. This connection closes at the end of the
                // block and does not join the pool.
                pqxx::connection c(url);
                pqxx::work w(c);
                // Two services starting at once must not race on creating the tables.
                w.exec("SELECT pg_advisory_xact_lock(727274)");
                // The advisory lock taken above belongs to the transaction, so it is held until
                // the commit below or a rollback, and a second starter waits until the tables are
                // there.
                w.exec(SCHEMA);
                w.commit();
            }
            for (int i = 0; i < poolSize; ++i) {
                auto conn = connect();
                // The raw pointer is taken before ownership moves into mAll. It stays valid when
                // mAll grows, because the Conn itself lives on the heap.
                mFree.push_back(conn.get());
                mAll.push_back(std::move(conn));
            }
        } catch (const std::exception& e) {
            // libpq's messages can quote the connection string; keep to the kind of failure.
            error = std::string("cannot use the PostgreSQL database: ") +
                    (dynamic_cast<const pqxx::broken_connection*>(&e) ? "cannot connect" : "setup failed");
            return false;
        }
        return true;
    }

    // Reads the account first and creates it only when the read finds nothing and create is set. A
    // new account, its first balance and the ledger row for it are committed together.
    StoreResult<LoginData> login(const std::string& customId, bool create, const NewAccountTerms& terms, int64_t now,
                                 const std::vector<StatKey>& current) override
    {
        std::vector<std::string> names;
        std::vector<int64_t> versions;
        for (const StatKey& k : current) {
            names.push_back(k.name);
            versions.push_back(k.version);
        }
        // The wanted statistics travel as two parallel arrays that unnest() pairs up by position,
        // which is why both are filled in the same loop. Without any keys both are "{}", and the
        // statistics come back as an empty list.
        std::string namesLit = textArray(names), versionsLit = intArray(versions);
        return run<LoginData>([&](pqxx::connection& c) -> StoreResult<LoginData> {
            // Each pass starts again with the read and draws a new PlayFab id. An account that
            // another request created in the meantime is therefore found at the top of the next
            // pass; after three lost rounds the answer is Unavailable.
            for (int attempt = 0; attempt < 3; ++attempt) {
                {
                    // libpqxx allows one open transaction object per connection. This block ends
                    // the nontransaction before the work below is opened on the same connection.
                    pqxx::nontransaction n(c);
                    pqxx::result r = n.exec_prepared("login", customId, namesLit, versionsLit);
                    if (!r.empty())
                        return readLogin(r[0]);
                }
                if (!create)
                    return fail(StoreError::NotFound);
                pqxx::work w(c);
                Account a;
                a.customId = customId;
                a.created = now;
                a.playFabId = newPlayFabId();
                // ON CONFLICT DO NOTHING covers both unique columns, so a clash on either the
                // PlayFab id or the custom id shows as an empty result and not as an exception.
                pqxx::result ins = w.exec_prepared("create_account", a.playFabId, customId, now);
                if (ins.empty()) {
                    // Either another request made this account first, or the id was taken.
                    if (!w.exec_prepared("custom_id_taken", customId).empty())
                        continue;
                    continue;
                }
                // The id comes from RETURNING, and the rows below are keyed by it.
                a.seq = ins[0][0].as<int64_t>();
                LoginData out;
                // Terms with no currency name create an account without a balance or a ledger row.
                if (!terms.currency.empty()) {
                    w.exec_prepared("insert_currency", a.seq, terms.currency, terms.initialDeposit);
                    // The deposit is both the delta and the resulting balance, as the account
                    // starts from zero. With a deposit of 500 the row says 500 and 500, so the sum
                    // of the ledger matches the balance from the first row on.
                    w.exec_prepared("insert_ledger", a.seq, terms.currency, terms.initialDeposit, terms.initialDeposit,
                                    "InitialDeposit", now);
                    out.currencies[terms.currency] = terms.initialDeposit;
                }
                w.commit();
                out.account = a;
                out.newlyCreated = true;
                return out;
            }
            return fail(StoreError::Unavailable);
        });
    }

    // Answers line up with customIds by index. An entry stays empty when the id has no account,
    // contains a NUL or belongs to a group whose read failed, so an empty entry does not prove
    // that the account is missing. Nothing is created here.
    std::vector<std::optional<LoginData>> findLogins(const std::vector<std::string>& customIds,
                                                     const std::vector<StatKey>& current) override
    {
        std::vector<std::optional<LoginData>> out(customIds.size());
        // The smallest prepared group holds two ids, so shorter lists go to the base class.
        if (customIds.size() < 2)
            return Store::findLogins(customIds, current);
        std::vector<std::string> names;
        std::vector<int64_t> versions;
        for (const StatKey& k : current) {
            names.push_back(k.name);
            versions.push_back(k.version);
        }
        std::string namesLit = textArray(names), versionsLit = intArray(versions);
        // Splits long lists into groups, each with its own trip to the database: 70 ids are read
        // as 32, 32 and 6.
        for (size_t start = 0; start < customIds.size(); start += MAX_LOGIN_GROUP) {
            size_t end = std::min(customIds.size(), start + MAX_LOGIN_GROUP);
            std::vector<std::string> ids;
            for (size_t i = start; i < end; ++i)
                // libpq passes a text up to its first NUL: such an id is left to login().
                if (customIds[i].find('\0') == std::string::npos)
                    ids.push_back(customIds[i]);
            if (ids.empty())
                continue;
            // Picks the smallest prepared size that holds the group. Five ids use the statement
            // for 8, and the resize below adds three copies of the first id. Repeats inside IN
            // (...) do not produce repeated rows, so the padding does not show in the result.
            int size = *std::find_if(std::begin(LOGIN_GROUP_SIZES), std::end(LOGIN_GROUP_SIZES),
                                     [&](int s) { return static_cast<size_t>(s) >= ids.size(); });
            ids.resize(static_cast<size_t>(size), ids[0]);
            // A failure is confined to its group: the groups before and after keep their answers.
            auto rows = run<std::vector<LoginData>>([&](pqxx::connection& c) -> StoreResult<std::vector<LoginData>> {
                pqxx::nontransaction n(c);
                std::vector<LoginData> found;
                for (const auto& row : n.exec_prepared(loginGroupName(size), namesLit, versionsLit,
                                                       pqxx::prepare::make_dynamic_params(ids))) {
                    // One row that cannot be decoded makes the whole group fail, and its logins
                    // are then left empty.
                    auto one = readLogin(row);
                    if (!one)
                        return fail(one.error());
                    found.push_back(std::move(*one));
                }
                return found;
            });
            if (!rows)
                continue; // those logins read their accounts themselves
            // The query sets no order and leaves out unknown ids, so rows are matched by custom id
            // and not by position. The record is copied because the same id may stand at several
            // places in the list.
            for (size_t i = start; i < end; ++i)
                for (const LoginData& d : *rows)
                    if (d.account.customId == customIds[i])
                        out[i] = d;
        }
        return out;
    }

    StoreResult<Account> accountBySeq(int64_t seq) override
    {
        return run<Account>([&](pqxx::connection& c) -> StoreResult<Account> {
            pqxx::nontransaction n(c);
            return oneAccount(n.exec_prepared("account_by_seq", seq));
        });
    }

    StoreResult<Account> accountByPlayFabId(const std::string& playFabId) override
    {
        return run<Account>([&](pqxx::connection& c) -> StoreResult<Account> {
            pqxx::nontransaction n(c);
            return oneAccount(n.exec_prepared("account_by_playfab_id", playFabId));
        });
    }

    // updateOne() does the work for this and for the avatar: both statements take the account id
    // as $1 and the new text as $2.
    StoreResult<Unit> setDisplayName(int64_t seq, const std::string& name) override
    {
        return updateOne("set_display_name", seq, name);
    }
    StoreResult<Unit> setAvatarUrl(int64_t seq, const std::string& url) override
    {
        return updateOne("set_avatar_url", seq, url);
    }

    // Applies all changes or none and returns the new data version. The version rises by one per
    // call, whatever the number of changes, and also when the list is empty or a removed key did
    // not exist. The permission applies to each key written here.
    StoreResult<int64_t> updateUserData(int64_t seq, const std::vector<DataChange>& changes, Permission permission,
                                        int64_t now) override
    {
        return run<int64_t>([&](pqxx::connection& c) -> StoreResult<int64_t> {
            pqxx::work w(c);
            // Raising the version comes first for two reasons: an empty result shows that there is
            // no such account, and the UPDATE locks the account row until commit, so two calls for
            // one player run one after the other.
            pqxx::result v = w.exec_prepared("bump_data_version", seq);
            if (v.empty())
                return fail(StoreError::NotFound);
            for (const DataChange& ch : changes) {
                // A change that carries a value inserts or overwrites the key; a change without
                // one deletes it.
                if (ch.value)
                    w.exec_prepared("put_user_data", seq, ch.key, *ch.value, static_cast<int>(permission), now);
                else
                    w.exec_prepared("remove_user_data", seq, ch.key);
            }
            w.commit();
            return v[0][0].as<int64_t>();
        });
    }

    // Returns the version with the records. Requested keys that do not exist are simply absent,
    // and publicOnly drops private ones in the same silent way.
    StoreResult<UserData> userData(int64_t seq, const std::vector<std::string>& keys, bool publicOnly) override
    {
        return run<UserData>([&](pqxx::connection& c) -> StoreResult<UserData> {
            pqxx::nontransaction n(c);
            // The version is read before the records and in a separate statement. A write that
            // lands between the two can pair newer records with the older version, but not older
            // records with a newer version.
            pqxx::result v = n.exec_prepared("data_version", seq);
            if (v.empty())
                return fail(StoreError::NotFound);
            UserData out;
            out.dataVersion = v[0][0].as<int64_t>();
            // An empty key list means all keys of the player, not none.
            pqxx::result r = keys.empty() ? n.exec_prepared("user_data_all", seq)
                                          : n.exec_prepared("user_data_keys", seq, textArray(keys));
            for (const auto& row : r) {
                // Only a stored 1 reads as Public. Any other number counts as Private and so stays
                // hidden from a publicOnly read.
                UserDataRecord rec{row[1].as<std::string>(),
                                   row[2].as<int>() == 1 ? Permission::Public : Permission::Private,
                                   row[3].as<int64_t>()};
                if (!publicOnly || rec.permission == Permission::Public)
                    out.records[row[0].as<std::string>()] = std::move(rec);
            }
            return out;
        });
    }

    // An account without currency rows and an unknown account both give an empty map; this read
    // does not tell them apart.
    StoreResult<std::map<std::string, int64_t>> currencies(int64_t seq) override
    {
        return run<std::map<std::string, int64_t>>(
            [&](pqxx::connection& c) -> StoreResult<std::map<std::string, int64_t>> {
                pqxx::nontransaction n(c);
                std::map<std::string, int64_t> out;
                for (const auto& row : n.exec_prepared("currencies", seq))
                    out[row[0].as<std::string>()] = row[1].as<int64_t>();
                return out;
            });
    }

    // Adds delta, which may be negative, and returns the new balance. The first statement settles
    // the usual case; the rest works out why it changed nothing, or opens the currency for an
    // account that has no row for it yet.
    StoreResult<int64_t> changeCurrency(int64_t seq, const std::string& code, int64_t delta, int64_t maxBalance,
                                        const std::string& reason, int64_t now) override
    {
        return run<int64_t>([&](pqxx::connection& c) -> StoreResult<int64_t> {
            {
                // The block closes this nontransaction before the work further down opens on the
                // same connection.
                pqxx::nontransaction n(c);
                // With a balance of 100, a delta of -30 stores 70 and writes a ledger row with -30
                // and 70. A delta of -130 matches no row, so the insert has nothing to select and
                // the result is empty. Concurrent spends of one balance queue on its row, and
                // PostgreSQL checks the guard again on the value the earlier one left.
                pqxx::result r = n.exec_prepared("change_currency", delta, seq, code, maxBalance, reason, now);
                if (!r.empty())
                    return r[0][0].as<int64_t>();
                // An empty result can mean that the guard refused, that the player has no row for
                // this currency, or that there is no such account. These reads tell the three
                // apart.
                pqxx::result have = n.exec_prepared("currencies", seq);
                for (const auto& row : have)
                    if (row[0].as<std::string>() == code)
                        return fail(delta < 0 ? StoreError::InsufficientFunds : StoreError::BalanceLimit);
                if (n.exec_prepared("account_exists", seq).empty())
                    return fail(StoreError::NotFound);
            }
            // An account made before this currency existed starts it at zero.
            if (delta < 0)
                return fail(StoreError::InsufficientFunds);
            // The same upper limit as in the guard, applied to a starting balance of zero.
            if (delta > maxBalance)
                return fail(StoreError::BalanceLimit);
            pqxx::work w(c);
            // From zero, the new balance is delta itself, so it goes into the balance row and into
            // both number columns of the ledger. A delta of 0 passes the checks and creates the
            // row with balance 0.
            w.exec_prepared("insert_currency", seq, code, delta);
            w.exec_prepared("insert_ledger", seq, code, delta, delta, reason, now);
            w.commit();
            return delta;
        });
    }

    // Newest entries first, ordered by ledger id and not by time, and at most limit of them.
    StoreResult<std::vector<LedgerEntry>> ledger(int64_t seq, int limit) override
    {
        return run<std::vector<LedgerEntry>>([&](pqxx::connection& c) -> StoreResult<std::vector<LedgerEntry>> {
            pqxx::nontransaction n(c);
            std::vector<LedgerEntry> out;
            for (const auto& row : n.exec_prepared("ledger", seq, limit))
                out.push_back(LedgerEntry{row[0].as<int64_t>(), row[1].as<int64_t>(), row[2].as<std::string>(),
                                          row[3].as<int64_t>(), row[4].as<int64_t>(), row[5].as<std::string>()});
            return out;
        });
    }

    // Returns the sum of the deltas and the number of entries for one currency, which lets a
    // caller compare the ledger with the balance.
    StoreResult<std::pair<int64_t, int64_t>> ledgerTotal(int64_t seq, const std::string& code) override
    {
        return run<std::pair<int64_t, int64_t>>([&](pqxx::connection& c) -> StoreResult<std::pair<int64_t, int64_t>> {
            pqxx::nontransaction n(c);
            // An aggregate without GROUP BY returns one row even when nothing matches, so taking
            // row 0 is valid; coalesce turns the missing sum into 0. The cast in the SQL is needed
            // because PostgreSQL sums bigint as numeric.
            pqxx::row r = n.exec_prepared("ledger_total", seq, code)[0];
            return std::make_pair(r[0].as<int64_t>(), r[1].as<int64_t>());
        });
    }

    // Adds to the stored values and returns the new totals in the order of deltas. A statistic not
    // stored yet starts at its delta: 3 on top of a stored 5 gives 8, and 3 with nothing stored
    // gives 3. All of them commit together.
    StoreResult<std::vector<int64_t>> addStatistics(int64_t seq, const std::vector<StatValue>& deltas) override
    {
        return run<std::vector<int64_t>>([&](pqxx::connection& c) -> StoreResult<std::vector<int64_t>> {
            pqxx::work w(c);
            std::vector<int64_t> out;
            for (const StatValue& d : deltas)
                out.push_back(w.exec_prepared("add_statistic", seq, d.name, d.version, d.value)[0][0].as<int64_t>());
            w.commit();
            return out;
        });
    }

    // Statistics without a stored value are left out, so the result can be shorter than keys.
    // Match entries by name and version, not by index.
    StoreResult<std::vector<StatValue>> statistics(int64_t seq, const std::vector<StatKey>& keys) override
    {
        return run<std::vector<StatValue>>([&](pqxx::connection& c) -> StoreResult<std::vector<StatValue>> {
            pqxx::nontransaction n(c);
            std::vector<StatValue> out;
            for (const StatKey& k : keys) {
                pqxx::result r = n.exec_prepared("statistic", seq, k.name, k.version);
                if (!r.empty())
                    out.push_back(StatValue{k.name, k.version, r[0][0].as<int64_t>()});
            }
            return out;
        });
    }

    // Returns all players of one board in no particular order; the statement has no ORDER BY, so
    // sorting is left to the caller.
    StoreResult<std::vector<RankedValue>> statisticBoard(const StatKey& key) override
    {
        return run<std::vector<RankedValue>>([&](pqxx::connection& c) -> StoreResult<std::vector<RankedValue>> {
            pqxx::nontransaction n(c);
            pqxx::result r = n.exec_prepared("statistic_board", key.name, key.version);
            std::vector<RankedValue> out;
            out.reserve(r.size());
            for (const auto& row : r)
                out.push_back(RankedValue{row[0].as<int64_t>(), row[1].as<int64_t>()});
            return out;
        });
    }

    // Unknown ids are missing from the result, a repeated id gives one profile, and the order does
    // not follow seqs.
    StoreResult<std::vector<Profile>> profiles(const std::vector<int64_t>& seqs) override
    {
        return run<std::vector<Profile>>([&](pqxx::connection& c) -> StoreResult<std::vector<Profile>> {
            pqxx::nontransaction n(c);
            return readProfiles(n.exec_prepared("profiles", intArray(seqs)));
        });
    }

    // Stores one direction only: friendSeq appears in the list of seq, not the other way round.
    StoreResult<Unit> addFriend(int64_t seq, int64_t friendSeq, int64_t now, int maxFriends) override
    {
        return run<Unit>([&](pqxx::connection& c) -> StoreResult<Unit> {
            pqxx::work w(c);
            // A full list is reported as BalanceLimit. This test runs before the insert, so at the
            // limit even a friend who is already listed gets this answer and not Conflict.
            if (w.exec_prepared("friend_count", seq)[0][0].as<int64_t>() >= maxFriends)
                return fail(StoreError::BalanceLimit);
            // ON CONFLICT DO NOTHING affects no row when the pair is already stored, and that
            // becomes Conflict.
            if (w.exec_prepared("add_friend", seq, friendSeq, now).affected_rows() == 0)
                return fail(StoreError::Conflict);
            w.commit();
            return Unit{};
        });
    }

    // Succeeds whether or not the pair was stored, so repeating the call does no harm.
    StoreResult<Unit> removeFriend(int64_t seq, int64_t friendSeq) override
    {
        return run<Unit>([&](pqxx::connection& c) -> StoreResult<Unit> {
            pqxx::nontransaction n(c);
            n.exec_prepared("remove_friend", seq, friendSeq);
            return Unit{};
        });
    }

    // Oldest friendship first, with the account id breaking ties. The join leaves out a friend
    // whose account row does not exist.
    StoreResult<std::vector<Profile>> friends(int64_t seq) override
    {
        return run<std::vector<Profile>>([&](pqxx::connection& c) -> StoreResult<std::vector<Profile>> {
            pqxx::nontransaction n(c);
            return readProfiles(n.exec_prepared("friends", seq));
        });
    }

    StoreResult<Unit> writeEvent(int64_t seq, const std::string& name, const std::string& body, int64_t now) override
    {
        return run<Unit>([&](pqxx::connection& c) -> StoreResult<Unit> {
            pqxx::nontransaction n(c);
            n.exec_prepared("write_event", seq, name, body, now);
            return Unit{};
        });
    }

    // Events from since on, that moment included, in the order of their ids. The LEFT JOIN keeps
    // an event whose player has no account and gives it an empty PlayFab id.
    StoreResult<std::vector<EventRecord>> events(int64_t since, int limit) override
    {
        return run<std::vector<EventRecord>>([&](pqxx::connection& c) -> StoreResult<std::vector<EventRecord>> {
            pqxx::nontransaction n(c);
            std::vector<EventRecord> out;
            for (const auto& row : n.exec_prepared("events", since, limit))
                out.push_back(EventRecord{row[0].as<int64_t>(), row[1].as<int64_t>(), row[2].as<std::string>(),
                                          row[3].as<std::string>(), row[4].as<std::string>()});
            return out;
        });
    }

    // Newest first; items with the same time are ordered by the higher id.
    StoreResult<std::vector<NewsItem>> news(int count) override
    {
        return run<std::vector<NewsItem>>([&](pqxx::connection& c) -> StoreResult<std::vector<NewsItem>> {
            pqxx::nontransaction n(c);
            std::vector<NewsItem> out;
            for (const auto& row : n.exec_prepared("news", count))
                out.push_back(NewsItem{row[0].as<int64_t>(), row[1].as<int64_t>(), row[2].as<std::string>(),
                                       row[3].as<std::string>()});
            return out;
        });
    }

    // Returns the id of the new item. The time is bound first, as add_news expects it in $1.
    StoreResult<int64_t> addNews(const std::string& title, const std::string& body, int64_t now) override
    {
        return run<int64_t>([&](pqxx::connection& c) -> StoreResult<int64_t> {
            pqxx::nontransaction n(c);
            return n.exec_prepared("add_news", now, title, body)[0][0].as<int64_t>();
        });
    }

    StoreResult<std::map<std::string, std::string>> titleData() override
    {
        return run<std::map<std::string, std::string>>(
            [&](pqxx::connection& c) -> StoreResult<std::map<std::string, std::string>> {
                pqxx::nontransaction n(c);
                std::map<std::string, std::string> out;
                for (const auto& row : n.exec_prepared("title_data"))
                    out[row[0].as<std::string>()] = row[1].as<std::string>();
                return out;
            });
    }

    // Overwrites the value and its time when the key already exists.
    StoreResult<Unit> setTitleData(const std::string& key, const std::string& value, int64_t now) override
    {
        return run<Unit>([&](pqxx::connection& c) -> StoreResult<Unit> {
            pqxx::nontransaction n(c);
            n.exec_prepared("set_title_data", key, value, now);
            return Unit{};
        });
    }

    // Numbers the players from 0 to count - 1 and builds each custom id from the prefix and the
    // number. Running it again with the same prefix skips accounts that exist, and the return
    // value counts only those newly made. A count of zero or less makes none and returns 0.
    StoreResult<int64_t> seedPlayers(int64_t count, const std::string& prefix, const NewAccountTerms& terms,
                                     const std::vector<StatKey>& stats, int64_t now) override
    {
        return run<int64_t>([&](pqxx::connection& c) -> StoreResult<int64_t> {
            // One statement per batch makes the accounts with their coins and ledger rows, one
            // more per statistic gives them random values.
            c.prepare("seed_accounts",
                      "WITH a AS (INSERT INTO accounts(playfab_id, custom_id, display_name, avatar_url, created) "
                      "  SELECT upper(substr(md5($3 || i::text), 1, 16)), $3 || i::text, 'Seed' || i::text, "
                      "         (i % 8)::text, $6 FROM generate_series($1::bigint, $2::bigint) AS i "
                      "  ON CONFLICT DO NOTHING RETURNING id), "
                      "c AS (INSERT INTO currency(player, code, balance) SELECT id, $4, $5 FROM a), "
                      "l AS (INSERT INTO ledger(player, code, delta, balance, reason, time) "
                      "  SELECT id, $4, $5, $5, 'InitialDeposit', $6 FROM a) "
                      "SELECT count(*), coalesce(min(id), 0), coalesce(max(id), -1) FROM a");
            c.prepare("seed_statistic",
                      "INSERT INTO statistics(player, name, version, value) "
                      "SELECT id, $1, $2, floor(random() * 1000)::bigint FROM accounts WHERE id BETWEEN $3 AND $4 "
                      "ON CONFLICT DO NOTHING");
            int64_t made = 0;
            // generate_series includes both ends, hence the - 1 below: a count of 250000 runs as 0
            // to 99999, 100000 to 199999 and 200000 to 249999.
            const int64_t batch = 100000;
            for (int64_t start = 0; start < count; start += batch) {
                int64_t end = std::min(count, start + batch) - 1;
                // Each batch commits on its own, so a later failure keeps the batches already
                // done, although the call then reports Unavailable.
                pqxx::work w(c);
                pqxx::row r = w.exec_prepared("seed_accounts", start, end, prefix, terms.currency, terms.initialDeposit,
                                              now)[0];
                made += r[0].as<int64_t>();
                // The lowest and highest new ids bound the accounts that get values from 0 to 999.
                // If the batch made no account, the bounds are 0 and -1, a range that matches
                // nothing.
                for (const StatKey& k : stats)
                    w.exec_prepared("seed_statistic", k.name, k.version, r[1].as<int64_t>(), r[2].as<int64_t>());
                w.commit();
            }
            // The connection returns to the pool, and preparing a name that still exists on it
            // would fail, so both names are dropped here.
            c.unprepare("seed_accounts");
            c.unprepare("seed_statistic");
            return made;
        });
    }

private:
    // A place in the pool. It outlives the connection inside it: when that one breaks, run() puts
    // a new one into the same Conn, so the pointers in mFree stay valid.
    struct Conn {
        std::unique_ptr<pqxx::connection> conn;
        bool broken = false;
    };

    // Opens a connection and prepares all statements on it, since prepared statements belong to
    // one database session and a replacement starts without them. It throws on failure and leaves
    // adding to the pool to open(), so run() can use it for replacements.
    std::unique_ptr<Conn> connect()
    {
        auto c = std::make_unique<Conn>();
        c->conn = std::make_unique<pqxx::connection>(mUrl);
        for (const Statement& s : STATEMENTS)
            c->conn->prepare(s.name, s.sql);
        for (int size : LOGIN_GROUP_SIZES)
            c->conn->prepare(loginGroupName(size), loginGroupSql(size));
        return c;
    }

    // Runs fn on a pooled connection; any database failure becomes Unavailable, and a broken
    // connection is replaced before its next use.
    template <typename T, typename F>
    StoreResult<T> run(F&& fn)
    {
        // From here until it is pushed back, this thread alone uses the Conn, so the connection
        // and its broken flag need no lock.
        Conn* conn;
        {
            std::unique_lock lock(mMutex);
            // With all connections in use the caller blocks here, without a time limit. For that
            // reason fn must not call another method that goes through run(): with a pool of one
            // it would wait for the connection it holds itself.
            mCv.wait(lock, [&] { return !mFree.empty(); });
            conn = mFree.back();
            mFree.pop_back();
        }
        // Set in advance, so that an exception leaves this answer in place. Errors that fn returns
        // itself, such as NotFound, replace it and pass through unchanged.
        StoreResult<T> result = fail(StoreError::Unavailable);
        try {
            // Reconnecting happens on the next use and inside the try. If the server is still
            // down, connect() throws, the flag stays set, this call answers Unavailable and the
            // next one to get this Conn tries again.
            if (conn->broken) {
                auto fresh = connect();
                conn->conn = std::move(fresh->conn);
                conn->broken = false;
            }
            result = fn(*conn->conn);
        } catch (const pqxx::broken_connection&) {
            conn->broken = true;
        } catch (const std::exception&) {
            // An SQL error or a failed conversion does not harm the connection, so it is kept as
            // long as it is open. The transaction object in fn was already destroyed while the
            // exception left it, which ended the transaction.
            if (!conn->conn || !conn->conn->is_open())
                conn->broken = true;
        }
        {
            std::lock_guard lock(mMutex);
            // Reached after success and failure alike; a connection that was not returned would
            // shrink the pool for good. The most recently returned one is handed out first.
            mFree.push_back(conn);
        }
        mCv.notify_one();
        return result;
    }

    // Relies on the column order shared by the two account lookups: id, PlayFab id, custom id,
    // display name, avatar, creation time. No row means NotFound.
    static StoreResult<Account> oneAccount(const pqxx::result& r)
    {
        if (r.empty())
            return fail(StoreError::NotFound);
        const auto& row = r[0];
        return Account{row[0].as<int64_t>(),     row[1].as<std::string>(), row[2].as<std::string>(),
                       row[3].as<std::string>(), row[4].as<std::string>(), row[5].as<int64_t>()};
    }

    // Expects id, PlayFab id, display name and avatar in this order, as "profiles" and "friends"
    // select them.
    static std::vector<Profile> readProfiles(const pqxx::result& r)
    {
        std::vector<Profile> out;
        for (const auto& row : r)
            out.push_back(Profile{row[0].as<int64_t>(), row[1].as<std::string>(), row[2].as<std::string>(),
                                  row[3].as<std::string>()});
        return out;
    }

    // Decodes one row of "login" or of a group login: columns 0 to 5 are the account, 6 is the
    // data version, and 7 to 9 hold currencies, user data and statistics as JSON arrays of arrays.
    static StoreResult<LoginData> readLogin(const pqxx::row& row)
    {
        LoginData out;
        out.account = Account{row[0].as<int64_t>(),     row[1].as<std::string>(), row[2].as<std::string>(),
                              row[3].as<std::string>(), row[4].as<std::string>(), row[5].as<int64_t>()};
        out.userData.dataVersion = row[6].as<int64_t>();
        using nlohmann::json;
        // With the last argument false, text that does not parse gives a discarded value instead
        // of an exception. That value is not an array, so the check below turns it into
        // Unavailable.
        json cur = json::parse(row[7].c_str(), nullptr, false);
        json data = json::parse(row[8].c_str(), nullptr, false);
        json stats = json::parse(row[9].c_str(), nullptr, false);
        if (!cur.is_array() || !data.is_array() || !stats.is_array())
            return fail(StoreError::Unavailable);
        for (const json& c : cur)
            out.currencies[c[0].get<std::string>()] = c[1].get<int64_t>();
        // The indexes follow json_build_array in the SQL: key, value, permission, updated. A value
        // of the wrong type makes get() throw, which run() turns into Unavailable.
        for (const json& d : data)
            out.userData.records[d[0].get<std::string>()] = UserDataRecord{
                d[1].get<std::string>(), d[2].get<int>() == 1 ? Permission::Public : Permission::Private,
                d[3].get<int64_t>()};
        for (const json& s : stats)
            out.statistics.push_back(StatValue{s[0].get<std::string>(), s[1].get<int64_t>(), s[2].get<int64_t>()});
        return out;
    }

    StoreResult<Unit> updateOne(const char* statement, int64_t seq, const std::string& text)
    {
        return run<Unit>([&](pqxx::connection& c) -> StoreResult<Unit> {
            pqxx::nontransaction n(c);
            // PostgreSQL counts a matched row as affected even when the new text equals the old
            // one, so zero means that the account does not exist.
            if (n.exec_prepared(statement, seq, text).affected_rows() == 0)
                return fail(StoreError::NotFound);
            return Unit{};
        });
    }

    std::string mUrl;
    // Guards mFree; mCv wakes one waiter when a connection is returned.
    std::mutex mMutex;
    std::condition_variable mCv;
    // The idle connections, as pointers that do not own. A Conn in use is missing here but still
    // belongs to mAll.
    std::vector<Conn*> mFree;
    // Owns the connections for the life of the store; only open() adds to it.
    std::vector<std::unique_ptr<Conn>> mAll;
};

} // namespace

// Returns null with error filled in when the database cannot be used, and the partly filled pool
// goes away with the store.
std::unique_ptr<Store> openPostgresStore(const std::string& url, int poolSize, std::string& error)
{
    auto store = std::make_unique<PgStore>();
    // At least one connection is needed, because with an empty pool each call would wait in run()
    // forever.
    if (!store->open(url, std::max(1, poolSize), error))
        return nullptr;
    return store;
}

} // namespace mindi::backend
