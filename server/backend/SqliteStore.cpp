// The embedded store: one SQLite file in WAL mode. Readers run in parallel on their own
// connections; writers take one in-process lock first so they never spin on SQLite's busy
// handler, and a busy timeout covers other processes (the admin command line).
#include "Store.h"

#include <sqlite3.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_map>

namespace mindi::backend {

namespace {

// Run at each opening of the store, so each statement must be harmless on a file that already has
// its tables; a changed column here does not alter an existing table. WITHOUT ROWID stores rows in
// primary key order, which makes reading one player's balances, data or statistics a single range
// scan. The CHECK on balance backs up the limits tested in changeCurrency.
const char* SCHEMA = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    playfab_id TEXT NOT NULL UNIQUE,
    custom_id TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    avatar_url TEXT NOT NULL DEFAULT '',
    created INTEGER NOT NULL,
    data_version INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS currency (
    player INTEGER NOT NULL REFERENCES accounts(id),
    code TEXT NOT NULL,
    balance INTEGER NOT NULL CHECK (balance >= 0),
    PRIMARY KEY (player, code)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ledger (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL,
    code TEXT NOT NULL,
    delta INTEGER NOT NULL,
    balance INTEGER NOT NULL,
    reason TEXT NOT NULL,
    time INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS ledger_player ON ledger(player, id);
CREATE TABLE IF NOT EXISTS user_data (
    player INTEGER NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    permission INTEGER NOT NULL,
    updated INTEGER NOT NULL,
    PRIMARY KEY (player, key)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS statistics (
    player INTEGER NOT NULL,
    name TEXT NOT NULL,
    version INTEGER NOT NULL,
    value INTEGER NOT NULL,
    PRIMARY KEY (player, name, version)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS statistics_board ON statistics(name, version, value);
CREATE TABLE IF NOT EXISTS friends (
    player INTEGER NOT NULL,
    friend INTEGER NOT NULL,
    created INTEGER NOT NULL,
    PRIMARY KEY (player, friend)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS title_data (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS news (
    id INTEGER PRIMARY KEY,
    time INTEGER NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS events (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL,
    name TEXT NOT NULL,
    body TEXT NOT NULL,
    time INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS events_time ON events(time);
)SQL";

// One prepared statement, reset when the holder goes out of scope.
class Stmt {
public:
    // The statement is borrowed: Conn owns it and finalizes it, while this holder just makes it
    // ready for the next use.
    explicit Stmt(sqlite3_stmt* s) : mStmt(s) {}
    ~Stmt()
    {
        // A statement left on a row would keep its read open and refuse new bindings, so the
        // cached one is rewound here on every way out of a method. It is null when preparing
        // failed.
        if (mStmt) {
            sqlite3_reset(mStmt);
            sqlite3_clear_bindings(mStmt);
        }
    }
    // A copy would reset the shared statement while the other holder was still stepping through
    // it.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool valid() const { return mStmt != nullptr; }
    Stmt& bind(int64_t v)
    {
        // Parameters are numbered from 1 and filled in call order, so a chain of bind calls must
        // follow the order of the placeholders.
        sqlite3_bind_int64(mStmt, ++mIndex, v);
        return *this;
    }
    Stmt& bind(const std::string& v)
    {
        // SQLite copies the text, so a temporary may be bound.
        sqlite3_bind_text(mStmt, ++mIndex, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(mStmt); }
    // Steps through every row, calling onRow at each; false when stepping failed part way.
    template <class F>
    bool eachRow(F&& onRow)
    {
        int rc;
        while ((rc = step()) == SQLITE_ROW)
            onRow();
        return rc == SQLITE_DONE;
    }
    // Columns count from 0, unlike parameters. A value is good only until the next step.
    int64_t i64(int col) { return sqlite3_column_int64(mStmt, col); }
    std::string text(int col)
    {
        // The text is fetched before its byte count, so that the count belongs to the UTF-8 form.
        // Using the count keeps embedded zero bytes; NULL becomes an empty string.
        const unsigned char* p = sqlite3_column_text(mStmt, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(mStmt, col)) : std::string();
    }

private:
    sqlite3_stmt* mStmt;
    int mIndex = 0;
};

// One connection with the statements prepared on it. It has no lock of its own and is used by one
// thread at a time, which Lease sees to.
struct Conn {
    sqlite3* db = nullptr;
    // Keyed by the address of the SQL, not its text. This is right for string literals, which live
    // as long as the program; the address of a temporary string could later belong to other SQL
    // and return the wrong statement.
    std::unordered_map<const char*, sqlite3_stmt*> stmts;

    ~Conn()
    {
        // Statements go first, because sqlite3_close refuses to close a connection that still has
        // any.
        for (auto& [sql, s] : stmts)
            sqlite3_finalize(s);
        for (auto& [sql, s] : madeStmts)
            sqlite3_finalize(s);
        // A failed open can also leave a handle, which needs closing just the same.
        if (db)
            sqlite3_close(db);
    }
    // Returns the cached statement or compiles it on first use. Two live holders of the same
    // literal on one connection would share one statement, so a method must let go of the first
    // before preparing it again.
    Stmt prepare(const char* sql)
    {
        auto it = stmts.find(sql);
        if (it != stmts.end())
            return Stmt(it->second);
        sqlite3_stmt* s = nullptr;
        // The persistent flag tells SQLite that the statement will be kept for long. A failure is
        // not cached, so a later call tries again; the caller sees it through valid().
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            return Stmt(nullptr);
        stmts.emplace(sql, s);
        return Stmt(s);
    }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Statements whose text is made at run time (an IN list of n places), kept by their text.
    std::unordered_map<std::string, sqlite3_stmt*> madeStmts;
    // Looks up by content, since a string built at run time has a new address each time. The cache
    // grows by one statement for each distinct text.
    Stmt prepareMade(const std::string& sql)
    {
        auto it = madeStmts.find(sql);
        if (it != madeStmts.end())
            return Stmt(it->second);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            return Stmt(nullptr);
        madeStmts.emplace(sql, s);
        return Stmt(s);
    }
};

// Several reads in one read transaction: one lock of the file instead of one per statement,
// and one consistent view.
class ReadTxn {
public:
    explicit ReadTxn(Conn& c) : mConn(c)
    {
        // A plain BEGIN takes no lock yet; the snapshot is fixed by the first SELECT that follows,
        // and later ones in the transaction see the same state.
        Stmt begin = c.prepare("BEGIN");
        mOpen = begin.valid() && begin.step() == SQLITE_DONE;
    }
    ~ReadTxn()
    {
        if (!mOpen)
            return;
        // Statements declared after the ReadTxn in the same scope are destroyed, and so reset,
        // before this runs, which lets the commit really give up the snapshot.
        Stmt commit = mConn.prepare("COMMIT");
        // The connection goes back to the pool, where a transaction left open would make the next
        // BEGIN on it fail.
        if (!commit.valid() || commit.step() != SQLITE_DONE)
            mConn.exec("ROLLBACK");
    }
    bool ok() const { return mOpen; }

private:
    Conn& mConn;
    bool mOpen = false;
};

// The methods share a pattern: lease a connection, take mWriter when writing, then prepare, bind,
// step and turn SQLite's result into a StoreError. The lease comes before the writer lock
// throughout, and keeping that order avoids a deadlock between the two. Writes of several
// statements run inside BEGIN IMMEDIATE with a Rollback guard; writes of one statement rely on
// SQLite committing it by itself.
class SqliteStore final : public Store {
public:
    // Opens all connections up front. On failure it fills error and returns false; connections
    // already opened stay in mAll and are closed with the store.
    bool open(const std::string& path, int poolSize, std::string& error)
    {
        for (int i = 0; i < poolSize; ++i) {
            auto c = std::make_unique<Conn>();
            // NOMUTEX turns off SQLite's own lock on the connection, which is allowed because a
            // lease gives it to one thread at a time.
            int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
            if (sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
                // SQLite normally leaves a handle even when opening fails, and the reason is read
                // from it; there is none when memory ran out.
                error = "cannot open " + path + ": " + (c->db ? sqlite3_errmsg(c->db) : "out of memory");
                return false;
            }
            // In milliseconds: a statement waits up to five seconds for another process to release
            // the file before it reports busy.
            sqlite3_busy_timeout(c->db, 5000);
            sqlite3_extended_result_codes(c->db, 1);
            // The journal mode is stored in the file and the tables are shared, so the first
            // connection sets up both for the others.
            if (i == 0) {
                // WAL keeps readers off the writer's back; NORMAL syncing still keeps every
                // committed transaction when the process dies (only a power cut can lose the last).
                if (!c->exec("PRAGMA journal_mode=WAL") || !c->exec(SCHEMA)) {
                    error = std::string("cannot set up ") + path + ": " + sqlite3_errmsg(c->db);
                    return false;
                }
            }
            // These settings belong to a connection, not to the file, so each one in the pool
            // needs them. A negative cache_size is in KiB: -16000 allows about 16 MB per
            // connection, so a pool of 8 may use about 128 MB.
            c->exec("PRAGMA synchronous=NORMAL");
            // The REFERENCES clause in the schema is therefore not enforced; changeCurrency looks
            // up the account itself before it creates a balance row.
            c->exec("PRAGMA foreign_keys=OFF");
            c->exec("PRAGMA cache_size=-16000");
            // mFree lends out plain pointers while mAll owns the connections, so an address stays
            // good for as long as the store lives.
            mFree.push_back(c.get());
            mAll.push_back(std::move(c));
        }
        return true;
    }

    ~SqliteStore() override
    {
        // A clean close checkpoints the WAL into the main file.
        std::lock_guard lock(mPoolMutex);
        // No call may still be running here: a lease would be left with a destroyed connection,
        // and the pointers in mFree dangle from now on.
        mAll.clear();
    }

    // Works in two phases so that the common login of an existing account needs no writer lock. A
    // read transaction looks for the account and collects its details; if none is found and create
    // is set, a write transaction makes it. With create false a missing account is NotFound.
    StoreResult<LoginData> login(const std::string& customId, bool create, const NewAccountTerms& terms, int64_t now,
                                 const std::vector<StatKey>& current) override
    {
        Lease c(*this);
        LoginData out;
        {
            ReadTxn txn(*c);
            if (!txn.ok())
                return fail(StoreError::Unavailable);
            // The first six columns are in the order readAccount expects; data_version follows as
            // column 6.
            Stmt s = c->prepare("SELECT id, playfab_id, custom_id, display_name, avatar_url, created, data_version "
                                "FROM accounts WHERE custom_id = ?");
            if (!s.valid())
                return fail(StoreError::Unavailable);
            s.bind(customId);
            int rc = s.step();
            if (rc == SQLITE_ROW) {
                readAccount(s, out.account);
                out.userData.dataVersion = s.i64(6);
            } else if (rc != SQLITE_DONE) {
                return fail(StoreError::Unavailable);
            }
            // seq stays 0 when no row was found, since SQLite numbers new accounts from 1.
            if (out.account.seq != 0) {
                if (!readDetails(*c, out, current))
                    return fail(StoreError::Unavailable);
                return out;
            }
        }
        {
            if (!create)
                return fail(StoreError::NotFound);
            std::lock_guard writer(mWriter);
            // IMMEDIATE takes the database's write lock now, so no other process can add the
            // account between the second look and the insert. The read transaction had to end with
            // its scope first, because SQLite does not nest transactions.
            if (!c->exec("BEGIN IMMEDIATE"))
                return fail(StoreError::Unavailable);
            // Each early return below undoes the whole account, so one without its deposit or
            // ledger row is never left behind.
            Rollback guard(*c);
            // Another request may have made it between our read and the lock.
            Stmt again = c->prepare("SELECT id FROM accounts WHERE custom_id = ?");
            if (!again.valid())
                return fail(StoreError::Unavailable);
            again.bind(customId);
            int rc = again.step();
            if (rc == SQLITE_ROW) {
                // Made meanwhile: read it as an existing account.
                c->exec("ROLLBACK");
                // The transaction has just been ended by hand, so the guard must not try to roll
                // back again.
                guard.done = true;
                return loginExisting(c, customId, now, current);
            }
            if (rc != SQLITE_DONE)
                return fail(StoreError::Unavailable);
            Account a;
            a.customId = customId;
            a.created = now;
            // Tries up to five fresh ids. The conflict clause covers playfab_id alone: a clash
            // there inserts nothing and leaves seq at 0 for another round, while a clash on
            // custom_id comes back as an error.
            for (int attempt = 0; attempt < 5 && a.seq == 0; ++attempt) {
                a.playFabId = newPlayFabId();
                Stmt ins = c->prepare("INSERT INTO accounts(playfab_id, custom_id, created) VALUES (?, ?, ?) "
                                      "ON CONFLICT(playfab_id) DO NOTHING");
                if (!ins.valid())
                    return fail(StoreError::Unavailable);
                ins.bind(a.playFabId).bind(customId).bind(now);
                if (ins.step() != SQLITE_DONE)
                    return fail(StoreError::Unavailable);
                // The change count is tested first because last_insert_rowid keeps the id of an
                // earlier insert when this one did nothing.
                if (sqlite3_changes(c->db) == 1)
                    a.seq = sqlite3_last_insert_rowid(c->db);
            }
            if (a.seq == 0)
                return fail(StoreError::Unavailable);
            // Without a currency in the terms the account starts with no balance row. Otherwise
            // the deposit is also written to the ledger: 100 gives delta 100 and balance 100, so
            // the ledger adds up to the balance from the first row.
            if (!terms.currency.empty()) {
                Stmt cur = c->prepare("INSERT INTO currency(player, code, balance) VALUES (?, ?, ?)");
                if (!cur.valid())
                    return fail(StoreError::Unavailable);
                cur.bind(a.seq).bind(terms.currency).bind(terms.initialDeposit);
                if (cur.step() != SQLITE_DONE)
                    return fail(StoreError::Unavailable);
                if (!insertLedger(*c, a.seq, terms.currency, terms.initialDeposit, terms.initialDeposit,
                                  "InitialDeposit", now))
                    return fail(StoreError::Unavailable);
                out.currencies[terms.currency] = terms.initialDeposit;
            }
            if (!c->exec("COMMIT"))
                return fail(StoreError::Unavailable);
            // Set only after COMMIT has succeeded; a failed commit leaves the guard active and the
            // transaction is rolled back.
            guard.done = true;
            // User data and statistics stay empty in the result, since an account made a moment
            // ago has none to read.
            out.account = a;
            out.newlyCreated = true;
            return out;
        }
    }

    StoreResult<Account> accountBySeq(int64_t seq) override
    {
        // A single SELECT sees one consistent state by itself, so this and similar lookups open no
        // ReadTxn.
        Lease c(*this);
        Stmt s = c->prepare(
            "SELECT id, playfab_id, custom_id, display_name, avatar_url, created FROM accounts WHERE id = ?");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(seq);
        return oneAccount(s);
    }

    StoreResult<Account> accountByPlayFabId(const std::string& playFabId) override
    {
        Lease c(*this);
        Stmt s = c->prepare(
            "SELECT id, playfab_id, custom_id, display_name, avatar_url, created FROM accounts WHERE playfab_id = ?");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        // The column is UNIQUE, so at most one row can match and oneAccount need not look for a
        // second.
        s.bind(playFabId);
        return oneAccount(s);
    }

    StoreResult<Unit> setDisplayName(int64_t seq, const std::string& name) override
    {
        // The text is bound first and the id second, in the order updateOne binds them.
        return updateOne("UPDATE accounts SET display_name = ? WHERE id = ?", name, seq);
    }
    StoreResult<Unit> setAvatarUrl(int64_t seq, const std::string& url) override
    {
        return updateOne("UPDATE accounts SET avatar_url = ? WHERE id = ?", url, seq);
    }

    // Applies the changes and raises the data version in one transaction, so a reader sees both or
    // neither. The permission goes to each key that is set. Changes run in list order, so for a
    // repeated key the last one wins.
    StoreResult<int64_t> updateUserData(int64_t seq, const std::vector<DataChange>& changes, Permission permission,
                                        int64_t now) override
    {
        Lease c(*this);
        std::lock_guard writer(mWriter);
        if (!c->exec("BEGIN IMMEDIATE"))
            return fail(StoreError::Unavailable);
        Rollback guard(*c);
        // Also serves as the check that the account exists: for an unknown id RETURNING gives no
        // row. The version rises by one per call, however many changes there are, so 4 becomes 5
        // even for three keys.
        Stmt ver = c->prepare(
            "UPDATE accounts SET data_version = data_version + 1 WHERE id = ? RETURNING data_version");
        if (!ver.valid())
            return fail(StoreError::Unavailable);
        ver.bind(seq);
        int rc = ver.step();
        if (rc == SQLITE_DONE)
            return fail(StoreError::NotFound);
        if (rc != SQLITE_ROW)
            return fail(StoreError::Unavailable);
        int64_t version = ver.i64(0);
        // Runs the update to its end. ver stays alive until the method returns, and SQLite refuses
        // COMMIT while a writing statement is still on a row.
        while (ver.step() == SQLITE_ROW) {
        }
        for (const DataChange& ch : changes) {
            // A change without a value removes the key. Removing a key that is not there deletes
            // no row and is not an error.
            if (ch.value) {
                // A key already stored is overwritten with the new value, permission and time, so
                // no separate lookup is needed.
                Stmt s = c->prepare(
                    "INSERT INTO user_data(player, key, value, permission, updated) VALUES (?, ?, ?, ?, ?) "
                    "ON CONFLICT(player, key) DO UPDATE SET value = excluded.value, "
                    "permission = excluded.permission, updated = excluded.updated");
                if (!s.valid())
                    return fail(StoreError::Unavailable);
                s.bind(seq).bind(ch.key).bind(*ch.value).bind(static_cast<int64_t>(permission)).bind(now);
                if (s.step() != SQLITE_DONE)
                    return fail(StoreError::Unavailable);
            } else {
                Stmt s = c->prepare("DELETE FROM user_data WHERE player = ? AND key = ?");
                if (!s.valid())
                    return fail(StoreError::Unavailable);
                s.bind(seq).bind(ch.key);
                if (s.step() != SQLITE_DONE)
                    return fail(StoreError::Unavailable);
            }
        }
        if (!c->exec("COMMIT"))
            return fail(StoreError::Unavailable);
        guard.done = true;
        return version;
    }

    // Reads the version and the records in one snapshot, so the version returned belongs to these
    // records even while another call is updating them. Private records are left out without
    // notice when publicOnly is set.
    StoreResult<UserData> userData(int64_t seq, const std::vector<std::string>& keys, bool publicOnly) override
    {
        Lease c(*this);
        ReadTxn txn(*c);
        if (!txn.ok())
            return fail(StoreError::Unavailable);
        UserData out;
        {
            Stmt v = c->prepare("SELECT data_version FROM accounts WHERE id = ?");
            if (!v.valid())
                return fail(StoreError::Unavailable);
            v.bind(seq);
            int rc = v.step();
            // An unknown account is told apart here from a known one without data, which gives an
            // empty record map.
            if (rc == SQLITE_DONE)
                return fail(StoreError::NotFound);
            if (rc != SQLITE_ROW)
                return fail(StoreError::Unavailable);
            out.dataVersion = v.i64(0);
        }
        // Shared by both queries below, which must therefore select key, value, permission and
        // updated in this order. A stored permission other than 1 reads as Private, so an unknown
        // number hides a record instead of showing it.
        auto take = [&](Stmt& s) {
            UserDataRecord r;
            r.value = s.text(1);
            r.permission = s.i64(2) == 1 ? Permission::Public : Permission::Private;
            r.updated = s.i64(3);
            if (!publicOnly || r.permission == Permission::Public)
                out.records[s.text(0)] = std::move(r);
        };
        // An empty key list asks for all records of the player.
        if (keys.empty()) {
            Stmt s = c->prepare("SELECT key, value, permission, updated FROM user_data WHERE player = ?");
            if (!s.valid())
                return fail(StoreError::Unavailable);
            s.bind(seq);
            if (!s.eachRow([&] { take(s); }))
                return fail(StoreError::Unavailable);
        } else {
            for (const std::string& k : keys) {
                // The holder is reset at the end of each round, which lets the same cached
                // statement take the next key. A key with no row is skipped, and a repeated key
                // just writes the same record again.
                Stmt s = c->prepare(
                    "SELECT key, value, permission, updated FROM user_data WHERE player = ? AND key = ?");
                if (!s.valid())
                    return fail(StoreError::Unavailable);
                s.bind(seq).bind(k);
                int rc = s.step();
                if (rc == SQLITE_ROW)
                    take(s);
                else if (rc != SQLITE_DONE)
                    return fail(StoreError::Unavailable);
            }
        }
        return out;
    }

    StoreResult<std::map<std::string, int64_t>> currencies(int64_t seq) override
    {
        Lease c(*this);
        std::map<std::string, int64_t> out;
        // A player without balances, or an unknown one, gives an empty map instead of NotFound.
        if (!readCurrencies(*c, seq, out))
            return fail(StoreError::Unavailable);
        return out;
    }

    // Adds delta, which may be negative, and returns the new balance. The balance and its ledger
    // row commit together; a refusal by either limit leaves both as they were.
    StoreResult<int64_t> changeCurrency(int64_t seq, const std::string& code, int64_t delta, int64_t maxBalance,
                                        const std::string& reason, int64_t now) override
    {
        Lease c(*this);
        std::lock_guard writer(mWriter);
        if (!c->exec("BEGIN IMMEDIATE"))
            return fail(StoreError::Unavailable);
        Rollback guard(*c);
        // The guard in WHERE makes the check and the change one step inside the database.
        Stmt s = c->prepare("UPDATE currency SET balance = balance + ?1 "
                            "WHERE player = ?2 AND code = ?3 AND balance + ?1 >= 0 AND balance + ?1 <= ?4 "
                            "RETURNING balance");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        // The numbered places are bound once each, though ?1 appears three times in the SQL. With
        // balance 30 and delta -50 the sum is -20, the WHERE fails and no row comes back.
        s.bind(delta).bind(seq).bind(code).bind(maxBalance);
        int rc = s.step();
        // No row means either that the limits refused the change or that the player has no balance
        // in this code. Reading the balances inside the same transaction tells which, with no
        // chance of a change in between.
        if (rc == SQLITE_DONE) {
            std::map<std::string, int64_t> have;
            if (!readCurrencies(*c, seq, have))
                return fail(StoreError::Unavailable);
            auto it = have.find(code);
            if (it == have.end()) {
                // An account made before this currency existed starts it at zero.
                if (delta < 0)
                    return fail(StoreError::InsufficientFunds);
                // Starting from zero, delta is the new balance, so it is compared with the limit
                // directly.
                if (delta > maxBalance)
                    return fail(StoreError::BalanceLimit);
                // Foreign keys are off, so without this lookup a balance could be created for a
                // player who does not exist.
                Stmt exists = c->prepare("SELECT 1 FROM accounts WHERE id = ?");
                exists.bind(seq);
                if (exists.step() != SQLITE_ROW)
                    return fail(StoreError::NotFound);
                Stmt ins = c->prepare("INSERT INTO currency(player, code, balance) VALUES (?, ?, ?)");
                ins.bind(seq).bind(code).bind(delta);
                if (ins.step() != SQLITE_DONE)
                    return fail(StoreError::Unavailable);
                // Change and resulting balance are the same number here because the balance
                // started at zero.
                if (!insertLedger(*c, seq, code, delta, delta, reason, now))
                    return fail(StoreError::Unavailable);
                if (!c->exec("COMMIT"))
                    return fail(StoreError::Unavailable);
                guard.done = true;
                return delta;
            }
            // The row exists, so a limit refused the change, and the sign of delta chooses which
            // error is reported.
            return fail(delta < 0 ? StoreError::InsufficientFunds : StoreError::BalanceLimit);
        }
        if (rc != SQLITE_ROW)
            return fail(StoreError::Unavailable);
        // Read before stepping on, since the next step discards the row. The loop then finishes
        // the update, as s is still alive at COMMIT.
        int64_t balance = s.i64(0);
        while (s.step() == SQLITE_ROW) {
        }
        // Written in the same transaction as the balance, so the two cannot drift apart: deltas
        // 100 and -30 in the ledger go with a balance of 70.
        if (!insertLedger(*c, seq, code, delta, balance, reason, now))
            return fail(StoreError::Unavailable);
        if (!c->exec("COMMIT"))
            return fail(StoreError::Unavailable);
        guard.done = true;
        return balance;
    }

    // Newest entries first. The index on (player, id) already has this order, so SQLite can stop
    // after limit rows without sorting the player's history.
    StoreResult<std::vector<LedgerEntry>> ledger(int64_t seq, int limit) override
    {
        Lease c(*this);
        Stmt s = c->prepare("SELECT id, time, code, delta, balance, reason FROM ledger WHERE player = ? "
                            "ORDER BY id DESC LIMIT ?");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        // SQLite takes a negative limit as no limit at all.
        s.bind(seq).bind(static_cast<int64_t>(limit));
        std::vector<LedgerEntry> out;
        if (!s.eachRow([&] {
                out.push_back(LedgerEntry{s.i64(0), s.i64(1), s.text(2), s.i64(3), s.i64(4), s.text(5)});
            }))
            return fail(StoreError::Unavailable);
        return out;
    }

    StoreResult<std::pair<int64_t, int64_t>> ledgerTotal(int64_t seq, const std::string& code) override
    {
        Lease c(*this);
        // sum over no rows is NULL, which coalesce turns into 0. An aggregate query gives one row
        // even then, so any other step result is a failure.
        Stmt s = c->prepare("SELECT coalesce(sum(delta), 0), count(*) FROM ledger WHERE player = ? AND code = ?");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(seq).bind(code);
        if (s.step() != SQLITE_ROW)
            return fail(StoreError::Unavailable);
        // The sum of the deltas comes first, then the number of entries.
        return std::make_pair(s.i64(0), s.i64(1));
    }

    // Adds all deltas or none, and returns the new values in the order of the list. A statistic
    // listed twice appears twice, the second time with both deltas included.
    StoreResult<std::vector<int64_t>> addStatistics(int64_t seq, const std::vector<StatValue>& deltas) override
    {
        Lease c(*this);
        std::lock_guard writer(mWriter);
        if (!c->exec("BEGIN IMMEDIATE"))
            return fail(StoreError::Unavailable);
        Rollback guard(*c);
        std::vector<int64_t> out;
        for (const StatValue& d : deltas) {
            // The first delta for a player creates the row with that value and later ones add to
            // it: 10 and then 5 leaves 15.
            Stmt s = c->prepare("INSERT INTO statistics(player, name, version, value) VALUES (?, ?, ?, ?) "
                                "ON CONFLICT(player, name, version) DO UPDATE SET value = value + excluded.value "
                                "RETURNING value");
            if (!s.valid())
                return fail(StoreError::Unavailable);
            s.bind(seq).bind(d.name).bind(d.version).bind(d.value);
            if (s.step() != SQLITE_ROW)
                return fail(StoreError::Unavailable);
            out.push_back(s.i64(0));
            while (s.step() == SQLITE_ROW) {
            }
        }
        if (!c->exec("COMMIT"))
            return fail(StoreError::Unavailable);
        guard.done = true;
        return out;
    }

    // A key for which the player has no row is left out, so the result can be shorter than keys
    // and must be matched by name and version, not by index.
    StoreResult<std::vector<StatValue>> statistics(int64_t seq, const std::vector<StatKey>& keys) override
    {
        Lease c(*this);
        ReadTxn txn(*c);
        if (!txn.ok())
            return fail(StoreError::Unavailable);
        std::vector<StatValue> out;
        if (!readStatistics(*c, seq, keys, out))
            return fail(StoreError::Unavailable);
        return out;
    }

    StoreResult<std::vector<RankedValue>> statisticBoard(const StatKey& key) override
    {
        Lease c(*this);
        // The rows come unsorted, as RankBoard orders them itself. The primary key allows one row
        // per player for a name and version, which RankBoard::load depends on.
        Stmt s = c->prepare("SELECT player, value FROM statistics WHERE name = ? AND version = ?");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(key.name).bind(key.version);
        std::vector<RankedValue> out;
        if (!s.eachRow([&] { out.push_back(RankedValue{s.i64(0), s.i64(1)}); }))
            return fail(StoreError::Unavailable);
        return out;
    }

    // Rows come back in whatever order the database finds them, unknown ids are missing and a
    // repeated id gives one row, so callers must match by id instead of by position in seqs.
    StoreResult<std::vector<Profile>> profiles(const std::vector<int64_t>& seqs) override
    {
        std::vector<Profile> out;
        // Without ids there is nothing to look up, and the text built below always has at least
        // one place.
        if (seqs.empty())
            return out;
        Lease c(*this);
        out.reserve(seqs.size());
        // Builds one place per id: three ids give IN (?,?,?). The text depends on the number of
        // ids alone, so lists of equal length share a prepared statement.
        std::string sql = "SELECT id, playfab_id, display_name, avatar_url FROM accounts WHERE id IN (?";
        for (size_t i = 1; i < seqs.size(); ++i)
            sql += ",?";
        sql += ")";
        Stmt s = c->prepareMade(sql);
        if (!s.valid())
            return fail(StoreError::Unavailable);
        for (int64_t seq : seqs)
            s.bind(seq);
        if (!s.eachRow([&] { out.push_back(Profile{s.i64(0), s.text(1), s.text(2), s.text(3)}); }))
            return fail(StoreError::Unavailable);
        return out;
    }

    // Stores the friendship in one direction, from seq to friendSeq. Counting and inserting share
    // a write transaction, so two calls at once cannot both take the last free place.
    StoreResult<Unit> addFriend(int64_t seq, int64_t friendSeq, int64_t now, int maxFriends) override
    {
        Lease c(*this);
        std::lock_guard writer(mWriter);
        if (!c->exec("BEGIN IMMEDIATE"))
            return fail(StoreError::Unavailable);
        Rollback guard(*c);
        Stmt count = c->prepare("SELECT count(*) FROM friends WHERE player = ?");
        if (!count.valid())
            return fail(StoreError::Unavailable);
        count.bind(seq);
        if (count.step() != SQLITE_ROW)
            return fail(StoreError::Unavailable);
        // Tested before the insert, so with maxFriends 50 a player who has 50 friends gets this
        // answer even for someone already on the list.
        if (count.i64(0) >= maxFriends)
            return fail(StoreError::BalanceLimit);
        Stmt s = c->prepare("INSERT INTO friends(player, friend, created) VALUES (?, ?, ?) "
                            "ON CONFLICT(player, friend) DO NOTHING");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(seq).bind(friendSeq).bind(now);
        if (s.step() != SQLITE_DONE)
            return fail(StoreError::Unavailable);
        // The conflict clause turns a repeated pair into an insert of nothing; the zero count
        // reveals it, and the guard ends the transaction.
        if (sqlite3_changes(c->db) == 0)
            return fail(StoreError::Conflict);
        if (!c->exec("COMMIT"))
            return fail(StoreError::Unavailable);
        guard.done = true;
        return Unit{};
    }

    // Removing a friend who is not on the list also succeeds, so the call can be repeated. The
    // single DELETE commits by itself.
    StoreResult<Unit> removeFriend(int64_t seq, int64_t friendSeq) override
    {
        Lease c(*this);
        std::lock_guard writer(mWriter);
        Stmt s = c->prepare("DELETE FROM friends WHERE player = ? AND friend = ?");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(seq).bind(friendSeq);
        if (s.step() != SQLITE_DONE)
            return fail(StoreError::Unavailable);
        return Unit{};
    }

    StoreResult<std::vector<Profile>> friends(int64_t seq) override
    {
        Lease c(*this);
        // Oldest friendship first; the account id settles equal times, so the order stays the same
        // between calls. The inner join drops friends whose account row does not exist.
        Stmt s = c->prepare("SELECT a.id, a.playfab_id, a.display_name, a.avatar_url FROM friends f "
                            "JOIN accounts a ON a.id = f.friend WHERE f.player = ? ORDER BY f.created, a.id");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(seq);
        std::vector<Profile> out;
        if (!s.eachRow([&] { out.push_back(Profile{s.i64(0), s.text(1), s.text(2), s.text(3)}); }))
            return fail(StoreError::Unavailable);
        return out;
    }

    StoreResult<Unit> writeEvent(int64_t seq, const std::string& name, const std::string& body, int64_t now) override
    {
        Lease c(*this);
        // Taken even for a single insert, so that writers in this process queue here instead of
        // waiting on the database lock.
        std::lock_guard writer(mWriter);
        Stmt s = c->prepare("INSERT INTO events(player, name, body, time) VALUES (?, ?, ?, ?)");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(seq).bind(name).bind(body).bind(now);
        if (s.step() != SQLITE_DONE)
            return fail(StoreError::Unavailable);
        return Unit{};
    }

    StoreResult<std::vector<EventRecord>> events(int64_t since, int limit) override
    {
        Lease c(*this);
        // The LEFT JOIN keeps events whose player has no account and gives them an empty id. An
        // event exactly at since is included, and sorting by id returns events in the order they
        // were written.
        Stmt s = c->prepare("SELECT e.id, e.time, coalesce(a.playfab_id, ''), e.name, e.body FROM events e "
                            "LEFT JOIN accounts a ON a.id = e.player WHERE e.time >= ? ORDER BY e.id LIMIT ?");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(since).bind(static_cast<int64_t>(limit));
        std::vector<EventRecord> out;
        if (!s.eachRow([&] { out.push_back(EventRecord{s.i64(0), s.i64(1), s.text(2), s.text(3), s.text(4)}); }))
            return fail(StoreError::Unavailable);
        return out;
    }

    StoreResult<std::vector<NewsItem>> news(int count) override
    {
        Lease c(*this);
        // Newest first; of two items with the same time, the one added later comes first.
        Stmt s = c->prepare("SELECT id, time, title, body FROM news ORDER BY time DESC, id DESC LIMIT ?");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(static_cast<int64_t>(count));
        std::vector<NewsItem> out;
        if (!s.eachRow([&] { out.push_back(NewsItem{s.i64(0), s.i64(1), s.text(2), s.text(3)}); }))
            return fail(StoreError::Unavailable);
        return out;
    }

    StoreResult<int64_t> addNews(const std::string& title, const std::string& body, int64_t now) override
    {
        Lease c(*this);
        std::lock_guard writer(mWriter);
        Stmt s = c->prepare("INSERT INTO news(time, title, body) VALUES (?, ?, ?)");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(now).bind(title).bind(body);
        if (s.step() != SQLITE_DONE)
            return fail(StoreError::Unavailable);
        // SQLite keeps this id per connection, and the lease is still held, so an insert made on
        // another connection cannot change it.
        return static_cast<int64_t>(sqlite3_last_insert_rowid(c->db));
    }

    StoreResult<std::map<std::string, std::string>> titleData() override
    {
        Lease c(*this);
        Stmt s = c->prepare("SELECT key, value FROM title_data");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        std::map<std::string, std::string> out;
        // Keys are unique in the table, so no entry overwrites another.
        if (!s.eachRow([&] { out[s.text(0)] = s.text(1); }))
            return fail(StoreError::Unavailable);
        return out;
    }

    StoreResult<Unit> setTitleData(const std::string& key, const std::string& value, int64_t now) override
    {
        Lease c(*this);
        std::lock_guard writer(mWriter);
        // Creates the key or replaces its value and time, so callers need not know whether it
        // exists.
        Stmt s = c->prepare("INSERT INTO title_data(key, value, updated) VALUES (?, ?, ?) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated = excluded.updated");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(key).bind(value).bind(now);
        if (s.step() != SQLITE_DONE)
            return fail(StoreError::Unavailable);
        return Unit{};
    }

    // Fills the store with numbered accounts, each with a deposit, a ledger row and one value per
    // given statistic. Returns how many were really made, which is less than count when some
    // already existed.
    StoreResult<int64_t> seedPlayers(int64_t count, const std::string& prefix, const NewAccountTerms& terms,
                                     const std::vector<StatKey>& stats, int64_t now) override
    {
        Lease c(*this);
        std::lock_guard writer(mWriter);
        // The fixed seed makes the sequence of statistic values the same in each run.
        std::mt19937_64 rng(12345);
        int64_t made = 0;
        // Each batch is a transaction of its own, which saves a commit per account yet bounds the
        // size of one transaction. A count of 120000 runs as 50000, 50000 and 20000. After a
        // failure the batches already committed remain.
        const int64_t batch = 50000;
        for (int64_t start = 0; start < count; start += batch) {
            if (!c->exec("BEGIN IMMEDIATE"))
                return fail(StoreError::Unavailable);
            // Lives for one batch, so a failure rolls back the current batch and no earlier one.
            Rollback guard(*c);
            for (int64_t i = start; i < std::min(count, start + batch); ++i) {
                std::string customId = prefix + std::to_string(i);
                // Without a named column the clause covers both unique ids. Running again with the
                // same prefix skips the accounts already there, so nobody gets a second deposit.
                Stmt ins = c->prepare("INSERT INTO accounts(playfab_id, custom_id, display_name, avatar_url, created) "
                                      "VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
                std::string name = "Seed" + std::to_string(i);
                // The avatar is a number from 0 to 7 in turn, so player 10 gets 2.
                ins.bind(newPlayFabId()).bind(customId).bind(name).bind(std::to_string(i % 8)).bind(now);
                if (ins.step() != SQLITE_DONE)
                    return fail(StoreError::Unavailable);
                if (sqlite3_changes(c->db) == 0)
                    continue;
                int64_t seq = sqlite3_last_insert_rowid(c->db);
                Stmt cur = c->prepare("INSERT INTO currency(player, code, balance) VALUES (?, ?, ?)");
                cur.bind(seq).bind(terms.currency).bind(terms.initialDeposit);
                if (cur.step() != SQLITE_DONE)
                    return fail(StoreError::Unavailable);
                if (!insertLedger(*c, seq, terms.currency, terms.initialDeposit, terms.initialDeposit, "InitialDeposit",
                                  now))
                    return fail(StoreError::Unavailable);
                for (const StatKey& k : stats) {
                    Stmt st = c->prepare("INSERT INTO statistics(player, name, version, value) VALUES (?, ?, ?, ?)");
                    // Values lie between 0 and 999, so large boards contain many ties, which
                    // ranking settles by account number.
                    st.bind(seq).bind(k.name).bind(k.version).bind(static_cast<int64_t>(rng() % 1000));
                    if (st.step() != SQLITE_DONE)
                        return fail(StoreError::Unavailable);
                }
                ++made;
            }
            if (!c->exec("COMMIT"))
                return fail(StoreError::Unavailable);
            guard.done = true;
        }
        return made;
    }

private:
    // Borrows one connection of the pool for the length of a call.
    class Lease {
    public:
        // Waits until a connection is free. A thread that holds a lease must not take another:
        // with a pool of one it would wait for itself forever, which is why the helpers below are
        // given the caller's connection.
        explicit Lease(SqliteStore& store) : mStore(store)
        {
            std::unique_lock lock(store.mPoolMutex);
            store.mPoolCv.wait(lock, [&] { return !store.mFree.empty(); });
            // Takes the connection returned last, whose page cache is the most likely to be warm.
            mConn = store.mFree.back();
            store.mFree.pop_back();
        }
        ~Lease()
        {
            {
                std::lock_guard lock(mStore.mPoolMutex);
                mStore.mFree.push_back(mConn);
            }
            // Notifies after the inner scope has released the mutex, so the woken thread does not
            // run straight into it.
            mStore.mPoolCv.notify_one();
        }
        Conn* operator->() { return mConn; }
        Conn& operator*() { return *mConn; }

    private:
        SqliteStore& mStore;
        Conn* mConn;
    };

    // Undoes an open transaction unless done was set. Declared after the lease and the writer
    // lock, it is destroyed before them, so the rollback still runs on a connection this call
    // holds and with other writers kept out.
    struct Rollback {
        Conn& conn;
        bool done = false;
        explicit Rollback(Conn& c) : conn(c) {}
        ~Rollback()
        {
            if (!done)
                conn.exec("ROLLBACK");
        }
    };

    // Expects id, playfab_id, custom_id, display_name, avatar_url and created as columns 0 to 5; a
    // query that uses it may add more after them.
    static void readAccount(Stmt& s, Account& a)
    {
        a.seq = s.i64(0);
        a.playFabId = s.text(1);
        a.customId = s.text(2);
        a.displayName = s.text(3);
        a.avatarUrl = s.text(4);
        a.created = s.i64(5);
    }

    // Takes a statement already bound and separates the three outcomes: no row is NotFound, a row
    // is the account, and anything else is Unavailable.
    static StoreResult<Account> oneAccount(Stmt& s)
    {
        int rc = s.step();
        if (rc == SQLITE_DONE)
            return fail(StoreError::NotFound);
        if (rc != SQLITE_ROW)
            return fail(StoreError::Unavailable);
        Account a;
        readAccount(s, a);
        return a;
    }

    // Finishes a login that lost the race to create the account. The caller has ended its
    // transaction but still holds the writer lock and the lease, which is passed in so that no
    // second one is taken.
    StoreResult<LoginData> loginExisting(Lease& c, const std::string& customId, int64_t,
                                         const std::vector<StatKey>& current)
    {
        LoginData out;
        Stmt s = c->prepare("SELECT id, playfab_id, custom_id, display_name, avatar_url, created, data_version "
                            "FROM accounts WHERE custom_id = ?");
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(customId);
        // The account was seen a moment ago, so a missing row is treated as a failure and not as
        // NotFound.
        if (s.step() != SQLITE_ROW)
            return fail(StoreError::Unavailable);
        readAccount(s, out.account);
        out.userData.dataVersion = s.i64(6);
        if (!readDetails(*c, out, current))
            return fail(StoreError::Unavailable);
        return out;
    }

    // Runs on the connection it is given and so inside any transaction the caller has open;
    // changeCurrency needs this to see the balances its own update saw.
    static bool readCurrencies(Conn& c, int64_t seq, std::map<std::string, int64_t>& out)
    {
        Stmt s = c.prepare("SELECT code, balance FROM currency WHERE player = ?");
        if (!s.valid())
            return false;
        s.bind(seq);
        return s.eachRow([&] { out[s.text(0)] = s.i64(1); });
    }

    static bool readStatistics(Conn& c, int64_t seq, const std::vector<StatKey>& keys, std::vector<StatValue>& out)
    {
        if (keys.empty())
            return true;
        // One range scan of the player's rows (a few per statistic) instead of a lookup per key.
        Stmt s = c.prepare("SELECT name, version, value FROM statistics WHERE player = ?");
        if (!s.valid())
            return false;
        s.bind(seq);
        std::vector<StatValue> found;
        if (!s.eachRow([&] { found.push_back(StatValue{s.text(0), s.i64(1), s.i64(2)}); }))
            return false;
        // The result follows the order of keys, not that of the table. Rows of other versions are
        // read but passed over, and a key with no match adds nothing.
        for (const StatKey& k : keys)
            for (const StatValue& v : found)
                if (v.name == k.name && v.version == k.version)
                    out.push_back(v);
        return true;
    }

    // Needs out.account.seq to be filled in already. In the normal login it runs inside the read
    // transaction that found the account, so all parts show the same moment.
    static bool readDetails(Conn& c, LoginData& out, const std::vector<StatKey>& current)
    {
        if (!readCurrencies(c, out.account.seq, out.currencies))
            return false;
        Stmt s = c.prepare("SELECT key, value, permission, updated FROM user_data WHERE player = ?");
        if (!s.valid())
            return false;
        s.bind(out.account.seq);
        if (!s.eachRow([&] {
                UserDataRecord r{s.text(1), s.i64(2) == 1 ? Permission::Public : Permission::Private, s.i64(3)};
                out.userData.records[s.text(0)] = std::move(r);
            }))
            return false;
        return readStatistics(c, out.account.seq, current, out.statistics);
    }

    // balance is the amount after delta has been applied. The caller must have a transaction open
    // and commit it, so that the entry and the balance it describes are saved together.
    static bool insertLedger(Conn& c, int64_t seq, const std::string& code, int64_t delta, int64_t balance,
                             const std::string& reason, int64_t now)
    {
        Stmt s = c.prepare("INSERT INTO ledger(player, code, delta, balance, reason, time) VALUES (?, ?, ?, ?, ?, ?)");
        if (!s.valid())
            return false;
        s.bind(seq).bind(code).bind(delta).bind(balance).bind(reason).bind(now);
        return s.step() == SQLITE_DONE;
    }

    // The SQL must be a string literal, since prepare caches it by address, with the text as its
    // first place and the id as its second.
    StoreResult<Unit> updateOne(const char* sql, const std::string& text, int64_t seq)
    {
        Lease c(*this);
        std::lock_guard writer(mWriter);
        Stmt s = c->prepare(sql);
        if (!s.valid())
            return fail(StoreError::Unavailable);
        s.bind(text).bind(seq);
        if (s.step() != SQLITE_DONE)
            return fail(StoreError::Unavailable);
        // SQLite counts a matched row as changed even when the new text equals the old, so zero
        // means that there is no such account.
        if (sqlite3_changes(c->db) == 0)
            return fail(StoreError::NotFound);
        return Unit{};
    }

    // Guards mFree; mPoolCv is signalled when a connection returns to it.
    std::mutex mPoolMutex;
    std::condition_variable mPoolCv;
    std::vector<Conn*> mFree;
    std::vector<std::unique_ptr<Conn>> mAll;
    // Held for a whole write, from before BEGIN until after COMMIT or the rollback.
    std::mutex mWriter;
};

} // namespace

// Returns null with error filled in when the file cannot be opened or set up. The pool gets at
// least one connection: with none, the schema would not be created and the first lease would wait
// forever.
std::unique_ptr<Store> openSqliteStore(const std::string& path, int poolSize, std::string& error)
{
    auto store = std::make_unique<SqliteStore>();
    if (!store->open(path, std::max(1, poolSize), error))
        return nullptr;
    return store;
}

} // namespace mindi::backend
