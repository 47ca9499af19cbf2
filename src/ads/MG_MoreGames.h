// A reader of the more-games catalogue: the component that fills its catalogue data from a
// source (a store page, a lookup service or the maker's game list), keeps the result and the
// icons in the device cache, orders the games by the optional settings file and reports the
// icons through MG_Events. The three sources derive from it and supply the read itself.
//
// Downloads go through engine/Web on its worker thread; every answer is handled on the main
// thread, and an answer for a reader that is gone is dropped.
#pragma once

#include "ads/MG_AdditionSettings.h"
#include "ads/MG_Data.h"
#include "ads/MG_Events.h"
#include "ads/MG_LocalCache.h"
#include "engine/Event.h"
#include "engine/Node.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mindi {

class AppContext;
class Web;

// Where this device's catalogue comes from when the scene does not say: the maker's game list
// and settings file, set by the program once it knows its service's address.
struct MG_Sources {
    std::string ownServerListUrl;
    std::string settingsUrl;

    static MG_Sources& current();
};

class MG_MoreGames : public Component {
public:
    static constexpr const char* CACHE_KEY_PATH = "MG_MoreGamesIds";
    static constexpr const char* CACHE_KEY_LINK = "MG_MoreGamesLink";
    // Answers larger than this count as failed downloads.
    static constexpr std::size_t MAX_PAGE_BYTES = 4 * 1024 * 1024;

    std::string PLATFORM;
    std::string DeveloperID;
    std::string developerUrl;
    bool AlwaysUseCachedIcons = false;
    bool ReadOnStart = true;
    bool AutoLoadIcons = true;
    int IconSize = 160;
    int Limit = 10;
    std::unique_ptr<MG_Data> GamesData;
    std::unique_ptr<MG_LocalCache> LocalCache;
    // Present when the catalogue is ordered by a settings file.
    std::optional<MG_AdditionSettings> Settings;
    MG_ReadHandler OnReadComplete;
    bool inProcess = false;
    std::function<void()> PageReader;

    MG_MoreGames();
    ~MG_MoreGames() override;

    void Init(std::function<void()> reader);
    void ReadPage();
    void ManualReadPage(MG_ReadHandler handler, bool autoLoadIcons);
    void LoadIcons(bool useCache, int iconSize);
    void OnSettingsReadComplete();

    // Icon downloads still running.
    bool loadingIcons() const { return mIconsQueued > 0; }
    // Requests of every reader of the device still waiting for their answer.
    static int pendingRequests(AppContext& ctx);

protected:
    // The source's own set-up (identifier, tag and address) and its read.
    virtual void setUpSource() = 0;
    virtual void readSource() = 0;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // A GET whose answer (a 2xx reply of at most MAX_PAGE_BYTES) or failure reaches `done`
    // on the main thread while this reader lives.
    void download(const std::string& url, std::function<void(bool ok, const std::string& body, const std::string& error)> done);
    // The steps every source takes after a read: tell the handler, sort, load the icons and
    // save both maps.
    void finishRead(bool success);
    void log(const std::string& message) const;

private:
    void startReader();
    void readSettings();
    void loadNextIcon(std::uint64_t generation);

    std::shared_ptr<bool> mAlive;
    bool mInitialized = false;
    bool mSubscribed = false;
    EventToken mReadToken = 0;
    EventToken mIconsToken = 0;
    std::uint64_t mIconGeneration = 0;
    int mIconsQueued = 0;
    std::vector<std::string> mIconQueue;
};

// The catalogue's one connection of a device, shared by its readers and its pictures.
Web& MG_webOf(AppContext& ctx);

// Where the catalogue keeps its files: the device's data folder, or for a device that keeps
// none (tests) a folder of its own under the system's temporary folder.
std::filesystem::path MG_deviceFolder(AppContext& ctx);

// Links that come with the catalogue or the house advertisement are opened only when they are
// web addresses (http or https), never another scheme the system would hand to some program.
bool MG_isWebLink(const std::string& url);

// The first bytes of a picture file the renderer can read: PNG, JPEG, GIF, WebP or SVG.
bool MG_looksLikeImage(const std::string& bytes);

} // namespace mindi
