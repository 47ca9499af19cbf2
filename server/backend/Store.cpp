#include "Store.h"

#include <cstdio>
#include <random>

namespace mindi::backend {

Result<std::unique_ptr<Store>, std::string> openStore(const std::string& spec, int poolSize)
{
    std::string error;
    std::unique_ptr<Store> store;
    if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0)
        store = openPostgresStore(spec, poolSize, error);
    else
        store = openSqliteStore(spec, poolSize, error);
    if (!store)
        return fail(error);
    return store;
}

std::string newPlayFabId()
{
    // Public identifiers: unpredictable enough not to be enumerable, not secrets.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(rng()));
    return buf;
}

} // namespace mindi::backend
