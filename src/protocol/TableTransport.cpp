/*
 * Keeps the registered transport and advertising pointers in one record of the AppContext; setters
 * create the record, getters only look for it.
 */
#include "protocol/TableTransport.h"

#include "engine/AppContext.h"

namespace mindi {

namespace {
// Plain pointers, not owned: an implementation must be unregistered with null before it is
// destroyed.
struct TableLinks {
    TableTransport* transport = nullptr;
    TableAds* ads = nullptr;
};
TableLinks* links()
{
    // A missing context or record reads as nothing registered, so asking never creates either.
    AppContext* ctx = AppContext::current();
    return ctx ? ctx->find<TableLinks>() : nullptr;
}
} // namespace

TableTransport* TableTransport::current()
{
    TableLinks* l = links();
    return l ? l->transport : nullptr;
}

void TableTransport::setCurrent(TableTransport* transport)
{
    AppContext::require().getOrCreate<TableLinks>().transport = transport;
}

TableAds* TableAds::current()
{
    TableLinks* l = links();
    return l ? l->ads : nullptr;
}

void TableAds::setCurrent(TableAds* ads) { AppContext::require().getOrCreate<TableLinks>().ads = ads; }

} // namespace mindi
