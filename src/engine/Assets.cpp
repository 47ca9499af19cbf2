/*
 * Looks up asset files by relative name across an ordered list of root folders, where the first
 * root that has the name wins. defaultRoots() builds such a list from the environment, the place
 * of the executable and two compile-time paths. resolve() searches the list and remembers its
 * answers, and readText() goes through it before handing the path to readSmallFile(). list() scans
 * the folders afresh on each call and does not touch the cache.
 */
#include "engine/Assets.h"

#include "engine/FileIo.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#ifndef MINDI_SOURCE_ASSETS
#define MINDI_SOURCE_ASSETS ""
#endif
#ifndef MINDI_BUILD_ASSETS
#define MINDI_BUILD_ASSETS ""
#endif

namespace mindi {

namespace fs = std::filesystem;

std::vector<fs::path> Assets::defaultRoots()
{
    std::vector<fs::path> roots;
    // Skips empty paths, paths that are not folders, and repeats. Paths are compared as spelled,
    // so two spellings of one folder both stay.
    auto addIfDir = [&roots](const fs::path& p) {
        std::error_code ec;
        if (!p.empty() && fs::is_directory(p, ec) && std::find(roots.begin(), roots.end(), p) == roots.end())
            roots.push_back(p);
    };
    if (const char* g = std::getenv("MINDI_GENERATED_ASSETS"))
        addIfDir(g);
    if (const char* a = std::getenv("MINDI_ASSETS"))
        addIfDir(a);
    // Installed layout: <prefix>/bin/mindi and <prefix>/share/mindi/assets.
    char buf[4096];
    // readlink() writes no terminator, hence the byte kept free for the zero set below.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        fs::path exeDir = fs::path(buf).parent_path();
        addIfDir(exeDir / "../share/mindi/assets");
        addIfDir(exeDir / "generated-assets");
        addIfDir(exeDir / "../generated-assets");
    }
    addIfDir(MINDI_BUILD_ASSETS);
    addIfDir(MINDI_SOURCE_ASSETS);
    return roots;
}

fs::path Assets::userCacheDir()
{
    // A relative value is passed over and HOME is tried instead.
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && fs::path(x).is_absolute())
        return fs::path(x) / "mindi";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "mindi";
    return {};
}

std::optional<fs::path> Assets::resolve(std::string_view relative) const
{
    std::string key(relative);
    if (auto it = mCache.find(key); it != mCache.end())
        return it->second;
    std::optional<fs::path> found;
    fs::path rel(key);
    // Asset names come from data files: keep them inside the roots.
    bool safe = !rel.is_absolute();
    for (auto& part : rel)
        if (part == "..")
            safe = false;
    if (safe) {
        for (auto& root : mRoots) {
            std::error_code ec;
            fs::path p = root / rel;
            if (fs::is_regular_file(p, ec)) {
                found = p;
                break;
            }
        }
    }
    // Misses are kept too: a file or root added after the first lookup of a name does not change
    // its answer.
    mCache.emplace(key, found);
    return found;
}

std::vector<fs::path> Assets::list(std::string_view folder, std::string_view extension) const
{
    std::vector<fs::path> out;
    std::vector<std::string> names;
    for (auto& root : mRoots) {
        std::error_code ec;
        fs::path dir = root / fs::path(std::string(folder));
        if (!fs::is_directory(dir, ec))
            continue;
        std::vector<fs::path> here;
        // The extension is compared with its dot, as in ".svg".
        for (auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file() && e.path().extension() == extension)
                here.push_back(e.path());
        std::sort(here.begin(), here.end());
        for (auto& p : here) {
            std::string name = p.filename().string();
            // A name taken from an earlier root hides this one: with b.svg in the first root and
            // a.svg and b.svg in the second, the result is first/b.svg, second/a.svg.
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
                out.push_back(p);
            }
        }
    }
    return out;
}

Result<std::string> Assets::readText(std::string_view relative) const
{
    auto p = resolve(relative);
    if (!p)
        return Error{std::string(relative) + ": asset not found"};
    // Only a regular file of a sensible size: a pipe or device in an asset folder must not
    // stall or swamp the program.
    FileRead read = readSmallFile(*p, MAX_TEXT_BYTES);
    // Can happen when the file went away after resolve() cached its path. This status comes
    // without an error text, so one is made here.
    if (read.status == FileRead::Status::Missing)
        return Error{p->string() + ": cannot be read"};
    if (read.status != FileRead::Status::Ok)
        return Error{read.error};
    return std::move(read.text);
}

} // namespace mindi
