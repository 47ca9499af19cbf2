/*
 * Keeps one interface pointer and one event record per device in the AppContext. Registering needs
 * a current context and creates the slot; looking up the interface creates nothing.
 */
#include "table/TableHud.h"

#include "engine/AppContext.h"

namespace mindi {

namespace {
struct HudSlot {
    TableHud* hud = nullptr;
};
} // namespace

TableHudEvents& TableHudEvents::current() { return AppContext::require().getOrCreate<TableHudEvents>(); }

TableHud* TableHud::current()
{
    auto* ctx = AppContext::current();
    if (!ctx)
        return nullptr;
    auto* slot = ctx->find<HudSlot>();
    return slot ? slot->hud : nullptr;
}

void TableHud::setCurrent(TableHud* hud) { AppContext::require().getOrCreate<HudSlot>().hud = hud; }

} // namespace mindi
