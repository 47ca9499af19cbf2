// A test fixture that runs one real service per test, on SQLite or on a throwaway PostgreSQL
// database, with its clock under the test's control.
#pragma once

#include "BackendHarness.h"

#include <gtest/gtest.h>

namespace mindi::backend::test {

enum class Db { Sqlite, Postgres };

class ServiceTest : public ::testing::TestWithParam<Db> {
protected:
    void SetUp() override
    {
        if (GetParam() == Db::Postgres) {
            PostgresCluster* cluster = PostgresCluster::shared();
            if (!cluster)
                GTEST_SKIP() << "PostgreSQL path skipped: " << PostgresCluster::skipReason();
            mDb = cluster->newDatabase();
        } else {
            mDb = mDir.path() + "/backend.sqlite3";
        }
        mKey = mDir.path() + "/ticket.key";
        start();
    }

    void start(std::vector<std::string> extra = {})
    {
        extra.push_back("--manual-clock");
        mProcess = std::make_unique<BackendProcess>(mDb, mKey, extra);
        ASSERT_TRUE(mProcess->running()) << mProcess->output();
    }

    uint16_t port() const { return mProcess->port(); }

    void setTime(int64_t seconds)
    {
        Client c(port());
        ASSERT_EQ(c.raw("/Test/SetTime", json{{"Now", seconds}}.dump()).status, 200);
    }

    std::pair<int, std::string> admin(const std::vector<std::string>& args) { return runAdmin(mDb, mKey, args); }

    json player(const std::string& playFabId)
    {
        auto [status, out] = admin({"player", playFabId});
        EXPECT_EQ(status, 0) << out;
        return json::parse(out, nullptr, false);
    }

    TempDir mDir;
    std::string mDb, mKey;
    std::unique_ptr<BackendProcess> mProcess;
};

inline std::string dbName(const ::testing::TestParamInfo<Db>& info)
{
    return info.param == Db::Sqlite ? "Sqlite" : "Postgres";
}

#define MINDI_BACKEND_ON_BOTH_DATABASES(Suite)                                                                         \
    INSTANTIATE_TEST_SUITE_P(Db, Suite, ::testing::Values(Db::Sqlite, Db::Postgres), dbName)

} // namespace mindi::backend::test
