#include "Store.h"

namespace mindi::backend {

std::unique_ptr<Store> openPostgresStore(const std::string&, int, std::string& error) {
    error = "PostgreSQL is not supported yet";
    return nullptr;
}

} // namespace mindi::backend
