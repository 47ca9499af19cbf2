// One picture fetched for a panel (the house advertisement's banner): downloaded through the
// catalogue's connection, checked to be a picture and written to a file of the device's
// folder, which is what the renderer shows. The answer reaches `done` on the main thread, and
// not at all once `alive` has gone.
#pragma once

#include "engine/Result.h"

#include <functional>
#include <memory>
#include <string>

namespace mindi {

class AppContext;

// fileName: a plain name inside the device's "Pictures" folder (a temporary folder when the
// device keeps no files).
void MG_fetchPicture(AppContext& ctx, const std::string& url, const std::string& fileName, std::weak_ptr<bool> alive,
                     std::function<void(const Result<std::string>& file)> done);

} // namespace mindi
