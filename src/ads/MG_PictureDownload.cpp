/*
 * Downloads one picture and stores it in the device's "Pictures" folder, handing the caller either
 * the file's path or an error. The reply passes through liveness, transport, status and content
 * checks in that order, so nothing is written until all have passed.
 */
#include "ads/MG_PictureDownload.h"

#include "ads/MG_LocalCache.h"
#include "ads/MG_MoreGames.h"
#include "engine/AppContext.h"
#include "engine/FileIo.h"
#include "engine/Web.h"

#include <filesystem>

namespace mindi {

void MG_fetchPicture(AppContext& ctx, const std::string& url, const std::string& fileName, std::weak_ptr<bool> alive,
                     std::function<void(const Result<std::string>& file)> done)
{
    const std::filesystem::path folder = MG_deviceFolder(ctx) / "Pictures";
    WebRequest request;
    request.url = url;
    request.maxReplyBytes = MG_LocalCache::MAX_ICON_BYTES;
    MG_webOf(ctx).send(std::move(request), [alive = std::move(alive), done = std::move(done),
                                         file = folder / fileName](const Result<WebReply>& reply) {
        // An expired pointer and a false flag both mean the owner is gone, so done is not called.
        auto live = alive.lock();
        if (!live || !*live)
            return;
        if (!reply) {
            done(Error{reply.error()});
            return;
        }
        if (reply->status < 200 || reply->status > 299) {
            done(Error{"HTTP status " + std::to_string(reply->status)});
            return;
        }
        // A 200 reply may still carry an error page, so the bytes themselves are checked.
        if (!MG_looksLikeImage(reply->body)) {
            done(Error{"the answer is not a picture"});
            return;
        }
        if (auto written = replaceFile(file, reply->body); !written) {
            done(Error{written.error()});
            return;
        }
        done(file.string());
    });
}

} // namespace mindi
