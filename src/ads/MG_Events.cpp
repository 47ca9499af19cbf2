/*
 * Passes each static call on to the event of the same purpose in the current device's hub. The hub
 * lives in the AppContext and is created at first use, so a context must be current before any of
 * these calls.
 */
#include "ads/MG_Events.h"

#include "engine/AppContext.h"

namespace mindi {

MG_Events::Hub& MG_Events::current() { return AppContext::require().getOrCreate<Hub>(); }

void MG_Events::ReadStoreData(MG_ReadHandler handler, bool loadIcons)
{
    current().onReadStoreData.raise(std::move(handler), loadIcons);
}

void MG_Events::LoadIcons() { current().onManualLoadIcons.raise(); }

void MG_Events::OnLoadIconsComplete(const MG_OrderedMap& icons, const MG_OrderedMap& links)
{
    current().onLoadIconComplete.raise(icons, links);
}

void MG_Events::OnAddSettingsReadComlete(bool showBadge, const std::string& iconId,
                                         const std::vector<std::string>& bubbleList)
{
    current().onSettingsReadComplete.raise(showBadge, iconId, bubbleList);
}

} // namespace mindi
