// Plain files of one folder served over GET under /static/: the maker's game list, its icons
// and the catalogue's settings file. Only names made of letters, digits, '.', '_', '-' and '='
// (none starting with '.') are looked up, one folder level per path segment, and only regular
// files that really lie inside the folder are answered; everything else is 404.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace mindi::backend {

struct StaticReply {
    int status = 404;
    std::string body;
    const char* contentType = "text/plain";
};

class StaticFiles {
public:
    static constexpr std::string_view PREFIX = "/static/";
    static constexpr std::size_t MAX_FILE_BYTES = 4 * 1024 * 1024;

    // An empty or missing folder serves nothing.
    explicit StaticFiles(const std::filesystem::path& root);

    static bool handles(std::string_view target) { return target.substr(0, PREFIX.size()) == PREFIX; }
    bool enabled() const { return !mRoot.empty(); }
    const std::filesystem::path& root() const { return mRoot; }

    // The answer to a GET of `target` (a path under PREFIX; a query is ignored).
    StaticReply serve(std::string_view target) const;

    static const char* contentTypeOf(const std::filesystem::path& file);
    // The shipped files: installed beside the program (../share/mindi/backend-static), else the
    // source tree's.
    static std::filesystem::path defaultRoot();

private:
    std::filesystem::path mRoot; // canonical
};

} // namespace mindi::backend
