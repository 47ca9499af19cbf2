#include "AdsStore.h"

#include <pqxx/pqxx>
#include <sqlite3.h>

#include <charconv>
#include <mutex>
#include <variant>

namespace mindi::backend::ads {

namespace {

// One statement's parameters and answer, the same for both databases: the statements below
// are written in the dialect both understand ($1, $2, ... and ON CONFLICT), and pictures are
// kept as base64 text so no column type differs but the row keys.
using Value = std::variant<int64_t, double, std::string>;
struct Rows {
    std::vector<std::vector<std::string>> rows;
    int64_t affected = 0;
};

class Sql {
public:
    virtual ~Sql() = default;
    virtual std::optional<Rows> run(const char* sql, const std::vector<Value>& params) = 0;
};

const char* SQLITE_TABLES = R"SQL(
CREATE TABLE IF NOT EXISTS ad_units (
    network TEXT NOT NULL, unit TEXT NOT NULL, format TEXT NOT NULL,
    fill_rate REAL NOT NULL DEFAULT 1, delay_ms INTEGER NOT NULL DEFAULT 0, test INTEGER NOT NULL DEFAULT 0,
    requests INTEGER NOT NULL DEFAULT 0, fills INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (network, unit));
CREATE TABLE IF NOT EXISTS ad_creatives (
    id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, format TEXT NOT NULL, name TEXT NOT NULL,
    click_url TEXT NOT NULL, data TEXT NOT NULL, duration REAL NOT NULL, enabled INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ad_views (
    view_id TEXT PRIMARY KEY, network TEXT NOT NULL, unit TEXT NOT NULL, format TEXT NOT NULL,
    creative INTEGER NOT NULL, created INTEGER NOT NULL, impression INTEGER NOT NULL DEFAULT 0,
    clicks INTEGER NOT NULL DEFAULT 0, completed INTEGER NOT NULL DEFAULT 0, reward_token TEXT UNIQUE,
    claimed INTEGER NOT NULL DEFAULT 0, claimed_by TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS ad_views_creative ON ad_views(creative);
)SQL";

const char* POSTGRES_TABLES = R"SQL(
CREATE TABLE IF NOT EXISTS ad_units (
    network TEXT NOT NULL, unit TEXT NOT NULL, format TEXT NOT NULL,
    fill_rate DOUBLE PRECISION NOT NULL DEFAULT 1, delay_ms BIGINT NOT NULL DEFAULT 0, test BIGINT NOT NULL DEFAULT 0,
    requests BIGINT NOT NULL DEFAULT 0, fills BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (network, unit));
CREATE TABLE IF NOT EXISTS ad_creatives (
    id BIGSERIAL PRIMARY KEY, kind TEXT NOT NULL, format TEXT NOT NULL, name TEXT NOT NULL,
    click_url TEXT NOT NULL, data TEXT NOT NULL, duration DOUBLE PRECISION NOT NULL, enabled BIGINT NOT NULL,
    created BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS ad_views (
    view_id TEXT PRIMARY KEY, network TEXT NOT NULL, unit TEXT NOT NULL, format TEXT NOT NULL,
    creative BIGINT NOT NULL, created BIGINT NOT NULL, impression BIGINT NOT NULL DEFAULT 0,
    clicks BIGINT NOT NULL DEFAULT 0, completed BIGINT NOT NULL DEFAULT 0, reward_token TEXT UNIQUE,
    claimed BIGINT NOT NULL DEFAULT 0, claimed_by TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS ad_views_creative ON ad_views(creative);
)SQL";

// One connection behind a lock: advertising calls are few and short.
class SqliteSql final : public Sql {
public:
    ~SqliteSql() override
    {
        if (mDb)
            sqlite3_close(mDb);
    }
    bool open(const std::string& path, std::string& error)
    {
        if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            error = "cannot open " + path + ": " + (mDb ? sqlite3_errmsg(mDb) : "out of memory");
            return false;
        }
        sqlite3_busy_timeout(mDb, 5000);
        if (sqlite3_exec(mDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(mDb, SQLITE_TABLES, nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = std::string("cannot set up the advertising tables: ") + sqlite3_errmsg(mDb);
            return false;
        }
        return true;
    }
    std::optional<Rows> run(const char* sql, const std::vector<Value>& params) override
    {
        // SQLite numbers "$N" parameters by first appearance; "?N" keeps the number given.
        std::string text(sql);
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '$' && text[i + 1] >= '0' && text[i + 1] <= '9')
                text[i] = '?';
        std::lock_guard lock(mMutex);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(mDb, text.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return std::nullopt;
        for (size_t i = 0; i < params.size(); ++i) {
            int n = static_cast<int>(i + 1);
            if (auto* v = std::get_if<int64_t>(&params[i]))
                sqlite3_bind_int64(st, n, *v);
            else if (auto* d = std::get_if<double>(&params[i]))
                sqlite3_bind_double(st, n, *d);
            else {
                const std::string& s = std::get<std::string>(params[i]);
                sqlite3_bind_text(st, n, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
        }
        Rows out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            out.rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return std::nullopt;
        out.affected = sqlite3_changes(mDb);
        return out;
    }

private:
    std::mutex mMutex;
    sqlite3* mDb = nullptr;
};

class PostgresSql final : public Sql {
public:
    bool open(const std::string& url, std::string& error)
    {
        try {
            mConn = std::make_unique<pqxx::connection>(url);
            pqxx::work w(*mConn);
            w.exec("SELECT pg_advisory_xact_lock(727275)");
            w.exec(POSTGRES_TABLES);
            w.commit();
            return true;
        } catch (const std::exception&) {
            // The URL may hold a password: name only what failed.
            error = "cannot set up the advertising tables on PostgreSQL";
            return false;
        }
    }
    std::optional<Rows> run(const char* sql, const std::vector<Value>& params) override
    {
        std::lock_guard lock(mMutex);
        try {
            if (!mConn || !mConn->is_open())
                return std::nullopt;
            pqxx::work w(*mConn);
            std::vector<std::string> texts;
            for (const Value& v : params) {
                if (auto* i = std::get_if<int64_t>(&v))
                    texts.push_back(std::to_string(*i));
                else if (auto* d = std::get_if<double>(&v))
                    texts.push_back(std::to_string(*d));
                else
                    texts.push_back(std::get<std::string>(v));
            }
            pqxx::result r = w.exec_params(sql, pqxx::prepare::make_dynamic_params(texts));
            w.commit();
            Rows out;
            for (const auto& row : r) {
                std::vector<std::string> cells;
                for (const auto& f : row)
                    cells.emplace_back(f.is_null() ? "" : f.c_str());
                out.rows.push_back(std::move(cells));
            }
            out.affected = static_cast<int64_t>(r.affected_rows());
            return out;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

private:
    std::mutex mMutex;
    std::unique_ptr<pqxx::connection> mConn;
};

int64_t toInt(const std::string& s)
{
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

double toDouble(const std::string& s)
{
    try {
        return std::stod(s);
    } catch (const std::exception&) {
        return 0;
    }
}

const char* UNIT_COLUMNS = "network, unit, format, fill_rate, delay_ms, test, requests, fills";

AdUnit unitOf(const std::vector<std::string>& r)
{
    return AdUnit{r[0], r[1], r[2], toDouble(r[3]), static_cast<int>(toInt(r[4])), toInt(r[5]) != 0,
                  toInt(r[6]), toInt(r[7])};
}

const char* VIEW_COLUMNS = "view_id, network, unit, format, creative, created, impression, clicks, completed, "
                           "COALESCE(reward_token, ''), claimed, claimed_by";

View viewOf(const std::vector<std::string>& r)
{
    return View{r[0], r[1], r[2], r[3], toInt(r[4]), toInt(r[5]), toInt(r[6]), toInt(r[7]), toInt(r[8]), r[9],
                toInt(r[10]), r[11]};
}

class SqlAdsStore final : public AdsStore {
public:
    explicit SqlAdsStore(std::unique_ptr<Sql> sql) : mSql(std::move(sql)) {}

    // A module without any unit or creative gets the title's own.
    bool seed()
    {
        auto n = mSql->run("SELECT COUNT(*) FROM ad_units", {});
        if (!n || n->rows.empty())
            return false;
        if (toInt(n->rows[0][0]) == 0)
            for (const AdUnit& u : defaultUnits())
                if (!putUnit(u))
                    return false;
        auto c = mSql->run("SELECT COUNT(*) FROM ad_creatives", {});
        if (!c || c->rows.empty())
            return false;
        if (toInt(c->rows[0][0]) == 0)
            for (const Creative& cr : builtInCreatives())
                if (!addCreative(cr, 0))
                    return false;
        return true;
    }

    StoreResult<std::optional<AdUnit>> unit(const std::string& network, const std::string& unit) override
    {
        auto r = run(std::string("SELECT ") + UNIT_COLUMNS + " FROM ad_units WHERE network = $1 AND unit = $2",
                     {network, unit});
        if (!r)
            return fail(StoreError::Unavailable);
        if (r->rows.empty())
            return std::optional<AdUnit>();
        return std::optional<AdUnit>(unitOf(r->rows[0]));
    }

    StoreResult<std::vector<AdUnit>> units() override
    {
        auto r = run(std::string("SELECT ") + UNIT_COLUMNS + " FROM ad_units ORDER BY network, unit", {});
        if (!r)
            return fail(StoreError::Unavailable);
        std::vector<AdUnit> out;
        for (const auto& row : r->rows)
            out.push_back(unitOf(row));
        return out;
    }

    StoreResult<Unit> putUnit(const AdUnit& u) override
    {
        auto r = run("INSERT INTO ad_units (network, unit, format, fill_rate, delay_ms, test) VALUES ($1, $2, $3, $4, "
                     "$5, $6) ON CONFLICT (network, unit) DO UPDATE SET format = excluded.format, fill_rate = "
                     "excluded.fill_rate, delay_ms = excluded.delay_ms, test = excluded.test",
                     {u.network, u.unit, u.format, u.fillRate, static_cast<int64_t>(u.delayMs),
                      static_cast<int64_t>(u.test ? 1 : 0)});
        if (!r)
            return fail(StoreError::Unavailable);
        return Unit{};
    }

    StoreResult<Unit> countRequest(const std::string& network, const std::string& unit, bool filled) override
    {
        auto r = run("UPDATE ad_units SET requests = requests + 1, fills = fills + $3 WHERE network = $1 AND unit = $2",
                     {network, unit, static_cast<int64_t>(filled ? 1 : 0)});
        if (!r)
            return fail(StoreError::Unavailable);
        return Unit{};
    }

    StoreResult<int64_t> addCreative(const Creative& c, int64_t now) override
    {
        auto r = run("INSERT INTO ad_creatives (kind, format, name, click_url, data, duration, enabled, created) "
                     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                     {c.kind, c.format, c.name, c.clickUrl, c.data, c.duration, static_cast<int64_t>(c.enabled ? 1 : 0),
                      now});
        if (!r || r->rows.empty())
            return fail(StoreError::Unavailable);
        return toInt(r->rows[0][0]);
    }

    StoreResult<std::vector<Creative>> creatives() override
    {
        auto r = run("SELECT c.id, c.kind, c.format, c.name, c.click_url, c.duration, c.enabled, "
                     "(SELECT COUNT(*) FROM ad_views v WHERE v.creative = c.id AND v.impression > 0), "
                     "(SELECT COALESCE(SUM(v.clicks), 0) FROM ad_views v WHERE v.creative = c.id), "
                     "(SELECT COUNT(*) FROM ad_views v WHERE v.creative = c.id AND v.completed > 0) "
                     "FROM ad_creatives c ORDER BY c.id",
                     {});
        if (!r)
            return fail(StoreError::Unavailable);
        std::vector<Creative> out;
        for (const auto& row : r->rows) {
            Creative c;
            c.id = toInt(row[0]);
            c.kind = row[1];
            c.format = row[2];
            c.name = row[3];
            c.clickUrl = row[4];
            c.duration = toDouble(row[5]);
            c.enabled = toInt(row[6]) != 0;
            c.impressions = toInt(row[7]);
            c.clicks = toInt(row[8]);
            c.completions = toInt(row[9]);
            out.push_back(std::move(c));
        }
        return out;
    }

    StoreResult<std::optional<Creative>> creative(int64_t id) override
    {
        auto r = run("SELECT id, kind, format, name, click_url, data, duration, enabled FROM ad_creatives WHERE id = $1",
                     {id});
        if (!r)
            return fail(StoreError::Unavailable);
        if (r->rows.empty())
            return std::optional<Creative>();
        const auto& row = r->rows[0];
        Creative c;
        c.id = toInt(row[0]);
        c.kind = row[1];
        c.format = row[2];
        c.name = row[3];
        c.clickUrl = row[4];
        c.data = row[5];
        c.duration = toDouble(row[6]);
        c.enabled = toInt(row[7]) != 0;
        return std::optional<Creative>(std::move(c));
    }

    StoreResult<bool> setCreativeEnabled(int64_t id, bool enabled) override
    {
        auto r = run("UPDATE ad_creatives SET enabled = $2 WHERE id = $1", {id, static_cast<int64_t>(enabled ? 1 : 0)});
        if (!r)
            return fail(StoreError::Unavailable);
        return r->affected == 1;
    }

    StoreResult<Unit> addView(const View& v) override
    {
        auto r = run("INSERT INTO ad_views (view_id, network, unit, format, creative, created) VALUES ($1, $2, $3, $4, "
                     "$5, $6)",
                     {v.viewId, v.network, v.unit, v.format, v.creative, v.created});
        if (!r)
            return fail(StoreError::Unavailable);
        return Unit{};
    }

    StoreResult<std::optional<View>> view(const std::string& viewId) override
    {
        auto r = run(std::string("SELECT ") + VIEW_COLUMNS + " FROM ad_views WHERE view_id = $1", {viewId});
        if (!r)
            return fail(StoreError::Unavailable);
        if (r->rows.empty())
            return std::optional<View>();
        return std::optional<View>(viewOf(r->rows[0]));
    }

    StoreResult<bool> markImpression(const std::string& viewId, int64_t now) override
    {
        return changed("UPDATE ad_views SET impression = $2 WHERE view_id = $1 AND impression = 0", {viewId, now});
    }

    StoreResult<bool> addClick(const std::string& viewId) override
    {
        return changed("UPDATE ad_views SET clicks = clicks + 1 WHERE view_id = $1", {viewId});
    }

    StoreResult<bool> markCompleted(const std::string& viewId, int64_t now, const std::string& token) override
    {
        return changed("UPDATE ad_views SET completed = $2, reward_token = NULLIF($3, '') WHERE view_id = $1 AND "
                       "impression > 0 AND completed = 0",
                       {viewId, now, token});
    }

    StoreResult<std::optional<View>> claim(const std::string& token, const std::string& who, int64_t now) override
    {
        // One statement takes the token, so two claims at once cannot both succeed.
        auto r = run(std::string("UPDATE ad_views SET claimed = $2, claimed_by = $3 WHERE reward_token = $1 AND "
                                 "claimed = 0 RETURNING ") +
                         VIEW_COLUMNS,
                     {token, now, who});
        if (!r)
            return fail(StoreError::Unavailable);
        if (r->rows.empty())
            return std::optional<View>();
        return std::optional<View>(viewOf(r->rows[0]));
    }

    StoreResult<Unit> unclaim(const std::string& token) override
    {
        auto r = run("UPDATE ad_views SET claimed = 0, claimed_by = '' WHERE reward_token = $1", {token});
        if (!r)
            return fail(StoreError::Unavailable);
        return Unit{};
    }

private:
    std::optional<Rows> run(const std::string& sql, const std::vector<Value>& params)
    {
        return mSql->run(sql.c_str(), params);
    }
    StoreResult<bool> changed(const char* sql, const std::vector<Value>& params)
    {
        auto r = mSql->run(sql, params);
        if (!r)
            return fail(StoreError::Unavailable);
        return r->affected == 1;
    }

    std::unique_ptr<Sql> mSql;
};

} // namespace

namespace {

// Opens the connection, then seeds the tables of a fresh database.
template <typename Connection>
std::unique_ptr<AdsStore> openWith(const std::string& where, std::string& error)
{
    auto sql = std::make_unique<Connection>();
    if (!sql->open(where, error))
        return nullptr;
    auto store = std::make_unique<SqlAdsStore>(std::move(sql));
    if (!store->seed()) {
        error = "cannot seed the advertising tables";
        return nullptr;
    }
    return store;
}

} // namespace

std::unique_ptr<AdsStore> openSqliteAdsStore(const std::string& path, std::string& error)
{
    return openWith<SqliteSql>(path, error);
}

std::unique_ptr<AdsStore> openPostgresAdsStore(const std::string& url, std::string& error)
{
    return openWith<PostgresSql>(url, error);
}

std::unique_ptr<AdsStore> openAdsStore(const std::string& spec, std::string& error)
{
    if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0)
        return openPostgresAdsStore(spec, error);
    return openSqliteAdsStore(spec, error);
}

} // namespace mindi::backend::ads
