/*
 * Holds each device's network client and advertising controller as plain pointers in one shared
 * context record. Registering requires a context and creates the record; looking up gives null
 * when context, record or registration is absent.
 */
#include "table/TableNetwork.h"

#include "engine/AppContext.h"

namespace mindi {

namespace {
struct TableLinks {
    TableNetwork* network = nullptr;
    TableAds* ads = nullptr;
};
TableLinks* links()
{
    AppContext* ctx = AppContext::current();
    return ctx ? ctx->find<TableLinks>() : nullptr;
}
} // namespace

TableNetwork* TableNetwork::current()
{
    TableLinks* l = links();
    return l ? l->network : nullptr;
}

void TableNetwork::setCurrent(TableNetwork* network) { AppContext::require().getOrCreate<TableLinks>().network = network; }

TableAds* TableAds::current()
{
    TableLinks* l = links();
    return l ? l->ads : nullptr;
}

void TableAds::setCurrent(TableAds* ads) { AppContext::require().getOrCreate<TableLinks>().ads = ads; }

} // namespace mindi
