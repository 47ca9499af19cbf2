/*
 * Turns a request target into a file read from one folder, or into a 404. The constructor fixes
 * the folder in canonical form, and an empty mRoot switches serving off. serve() then checks the
 * target's segments one by one, resolves links, compares the result with mRoot and only then reads
 * the file, so the order of those checks matters.
 */
#include "StaticFiles.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace mindi::backend {

namespace fs = std::filesystem;

namespace {

// The leading-dot test refuses ".." as well as hidden names. A '%' is not in the allowed set, so
// percent-encoded targets are refused rather than decoded.
bool plainSegment(std::string_view s)
{
    if (s.empty() || s.size() > 128 || s.front() == '.')
        return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-' || c == '=';
        if (!ok)
            return false;
    }
    return true;
}

StaticReply notFound() { return {404, "{\"status\":\"NotFound\"}", "application/json"}; }

} // namespace

StaticFiles::StaticFiles(const fs::path& root)
{
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec))
        return;
    // serve() compares resolved paths with this one, so it must be canonical too; on an error it
    // is cleared to keep enabled() false.
    mRoot = fs::canonical(root, ec);
    if (ec)
        mRoot.clear();
}

const char* StaticFiles::contentTypeOf(const fs::path& file)
{
    const std::string ext = file.extension().string();
    if (ext == ".json")
        return "application/json";
    if (ext == ".svg")
        return "image/svg+xml";
    if (ext == ".png")
        return "image/png";
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".txt")
        return "text/plain; charset=utf-8";
    if (ext == ".html" || ext.empty())
        return "text/html; charset=utf-8";
    return "application/octet-stream";
}

fs::path StaticFiles::defaultRoot()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = self.parent_path() / ".." / "share" / "mindi" / "backend-static";
        if (fs::is_directory(installed, ec))
            return installed;
    }
#ifdef MINDI_BACKEND_STATIC_DIR
    if (fs::is_directory(MINDI_BACKEND_STATIC_DIR, ec))
        return MINDI_BACKEND_STATIC_DIR;
#endif
    return {};
}

StaticReply StaticFiles::serve(std::string_view target) const
{
    if (!enabled() || !handles(target))
        return notFound();
    std::string_view path = target.substr(PREFIX.size());
    if (auto q = path.find_first_of("?#"); q != std::string_view::npos)
        path = path.substr(0, q);
    fs::path file = mRoot;
    std::size_t depth = 0;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        // An empty segment fails too, so "a//b" is a 404; "icons/a.png" passes with depth 2.
        if (!plainSegment(segment) || ++depth > 16)
            return notFound();
        file /= std::string(segment);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (slash != std::string_view::npos && path.empty())
            return notFound();
    }
    if (depth == 0)
        return notFound();
    // A link inside the folder must not lead out of it.
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(real, ec))
        return notFound();
    // The comparison goes by path component, not by character: with the root /srv/st, the file
    // /srv/st2/a stops at st2 and is refused.
    auto [rootEnd, realIt] = std::mismatch(mRoot.begin(), mRoot.end(), real.begin(), real.end());
    if (rootEnd != mRoot.end())
        return notFound();
    const auto size = fs::file_size(real, ec);
    if (ec || size > MAX_FILE_BYTES)
        return notFound();
    std::ifstream in(real, std::ios::binary);
    std::string body(static_cast<std::size_t>(size), '\0');
    // A file that shrank since file_size() gives a short read and a 404, not a padded body.
    if (!in.read(body.data(), static_cast<std::streamsize>(size)))
        return notFound();
    return {200, std::move(body), contentTypeOf(real)};
}

} // namespace mindi::backend
