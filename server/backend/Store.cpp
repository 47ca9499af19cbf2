/*
 * Picks the database implementation from the spec and supplies what the implementations share: a
 * batch login lookup built on login(), and the maker of new public account ids.
 */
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

std::vector<std::optional<LoginData>> Store::findLogins(const std::vector<std::string>& customIds,
                                                        const std::vector<StatKey>& current)
{
    std::vector<std::optional<LoginData>> out;
    out.reserve(customIds.size());
    for (const std::string& id : customIds) {
        // create is false, so the blank terms and zero time serve only as fillers; any error
        // becomes an empty entry, which keeps the output aligned with customIds.
        auto found = login(id, false, NewAccountTerms{}, 0, current);
        out.push_back(found ? std::optional<LoginData>(std::move(*found)) : std::nullopt);
    }
    return out;
}

std::string newPlayFabId()
{
    // Public identifiers: unpredictable enough not to be enumerable, not secrets.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    // Sixteen hex digits and the closing zero.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(rng()));
    return buf;
}

} // namespace mindi::backend
