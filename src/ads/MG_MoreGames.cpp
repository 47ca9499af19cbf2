/*
 * Drives a catalogue reader from being switched on to having its pictures. onEnable subscribes to
 * the hub; startReader prepares source and cache once, reads the settings if there are any, and
 * runs the PageReader supplied by the derived class. That class ends its read with finishRead,
 * which tells the handler, sorts, loads icons if wanted and saves the maps. loadNextIcon then
 * fetches the missing pictures one after another and reports the whole set to the hub. Callbacks
 * rely on mAlive to notice that the object is gone and on mIconGeneration to notice a newer icon
 * round.
 */
#include "ads/MG_MoreGames.h"

#include "config/Game.h"
#include "engine/AppContext.h"
#include "engine/Web.h"

#include <cctype>
#include <filesystem>
#include <random>

namespace mindi {

namespace {

struct MG_WebLink {
    std::unique_ptr<Web> web;
};

} // namespace

Web& MG_webOf(AppContext& ctx)
{
    // Web needs the context to be built, so the link is created empty and filled at first use.
    // Later calls for the same context share that Web.
    MG_WebLink& link = ctx.getOrCreate<MG_WebLink>();
    if (!link.web)
        link.web = std::make_unique<Web>(ctx);
    return *link.web;
}

MG_Sources& MG_Sources::current() { return AppContext::require().getOrCreate<MG_Sources>(); }

bool MG_isWebLink(const std::string& url)
{
    auto startsNoCase = [&](std::string_view prefix) {
        if (url.size() <= prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        return true;
    };
    return startsNoCase("http://") || startsNoCase("https://");
}

bool MG_looksLikeImage(const std::string& bytes)
{
    auto starts = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
    if (starts("\x89PNG\r\n\x1a\n") || starts("\xff\xd8\xff") || starts("GIF8"))
        return true;
    // RIFF also holds other formats, so the type at byte 8 decides. The length test comes first
    // because compare throws when its start lies beyond the end.
    if (bytes.size() >= 12 && starts("RIFF") && bytes.compare(8, 4, "WEBP") == 0)
        return true;
    // An SVG opens with its element, perhaps after an XML declaration or a comment.
    return bytes.substr(0, 1024).find("<svg") != std::string::npos;
}

namespace {

// A device without a data folder keeps its pictures in a temporary folder that goes with it.
struct MG_TemporaryFolder {
    std::filesystem::path path;
    // Only chooses a name, with two random numbers to keep devices apart; the folder itself is not
    // created here.
    MG_TemporaryFolder()
    {
        std::random_device random;
        path = std::filesystem::temp_directory_path() /
               ("mindi-device-" + std::to_string(random()) + "-" + std::to_string(random()));
    }
    ~MG_TemporaryFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // A copy would remove the folder in its destructor while the other object still uses it.
    MG_TemporaryFolder(const MG_TemporaryFolder&) = delete;
    MG_TemporaryFolder& operator=(const MG_TemporaryFolder&) = delete;
};

} // namespace

std::filesystem::path MG_deviceFolder(AppContext& ctx)
{
    if (!ctx.dataDir().empty())
        return ctx.dataDir();
    return ctx.getOrCreate<MG_TemporaryFolder>().path;
}

MG_MoreGames::MG_MoreGames() : GamesData(std::make_unique<MG_Data>()), mAlive(std::make_shared<bool>(true)) {}

MG_MoreGames::~MG_MoreGames() { *mAlive = false; }

int MG_MoreGames::pendingRequests(AppContext& ctx)
{
    // Uses find rather than MG_webOf, so that asking for the count does not create a Web.
    const MG_WebLink* link = ctx.find<MG_WebLink>();
    return link && link->web ? link->web->pending() : 0;
}

void MG_MoreGames::log(const std::string& message) const { Game::Log(message); }

void MG_MoreGames::onEnable()
{
    // MG_Events::current looks up the hub through the current context, so this object's context is
    // put in scope first; onDisable does the same to reach the same hub.
    ContextScope scope(context());
    if (!mSubscribed) {
        MG_Events::Hub& hub = MG_Events::current();
        mReadToken = hub.onReadStoreData.add(
            [this](const MG_ReadHandler& handler, bool loadIcons) { ManualReadPage(handler, loadIcons); });
        mIconsToken = hub.onManualLoadIcons.add([this] { LoadIcons(AlwaysUseCachedIcons, IconSize); });
        mSubscribed = true;
    }
    startReader();
}

void MG_MoreGames::onDisable()
{
    if (!mSubscribed)
        return;
    ContextScope scope(context());
    MG_Events::Hub& hub = MG_Events::current();
    hub.onReadStoreData.remove(mReadToken);
    hub.onManualLoadIcons.remove(mIconsToken);
    mSubscribed = false;
}

// The flag is cleared here as well as in the destructor, so replies are already dropped when the
// object is destroyed but its memory still exists.
void MG_MoreGames::onDestroy() { *mAlive = false; }

void MG_MoreGames::startReader()
{
    // Set up once; a reader switched on again reads again, so whoever shows it hears of icons.
    if (mInitialized) {
        if (ReadOnStart)
            ReadPage();
        return;
    }
    mInitialized = true;
    // Must come before Init, which uses PLATFORM for the cache keys and logs the identifier and
    // address set here.
    setUpSource();
    Init([this] { readSource(); });
    // With settings the first read waits for OnSettingsReadComplete, which starts it once the
    // settings are in.
    if (Settings)
        readSettings();
    else if (ReadOnStart)
        ReadPage();
}

void MG_MoreGames::Init(std::function<void()> reader)
{
    log("MG_MoreGames " + DeveloperID);
    log("MG_MoreGames DeveloperUrl " + developerUrl);
    GamesData = std::make_unique<MG_Data>();
    LocalCache = std::make_unique<MG_LocalCache>(context().prefs(), MG_deviceFolder(context()));
    // The catalogue of the last run is available before any read. PLATFORM leads the key, so the
    // "google" and "ios" lists are kept apart.
    GamesData->IconsPath = LocalCache->ReadFromCache(PLATFORM + CACHE_KEY_PATH, Limit);
    GamesData->GameStoreLink = LocalCache->ReadFromCache(PLATFORM + CACHE_KEY_LINK, Limit);
    PageReader = std::move(reader);
}

void MG_MoreGames::readSettings()
{
    PreferenceStore& prefs = context().prefs();
    auto useStored = [this, &prefs] {
        if (prefs.hasKey(MG_AdditionSettings::PREFERENCE_KEY))
            Settings->Parse(prefs.getString(MG_AdditionSettings::PREFERENCE_KEY));
    };
    // Without an address the settings complete at once, inside startReader.
    if (Settings->URL.empty()) {
        useStored();
        OnSettingsReadComplete();
        return;
    }
    const std::string url = Settings->URL;
    download(url, [this, url, useStored, &prefs](bool ok, const std::string& body, const std::string&) {
        if (!ok) {
            log("Can not connect to " + url);
            log("Trying to read local cache");
            useStored();
        } else {
            // The raw text is stored, not the parsed values, so that a later run without a
            // connection can parse it again.
            prefs.setString(MG_AdditionSettings::PREFERENCE_KEY, body);
            Settings->Parse(body);
        }
        OnSettingsReadComplete();
    });
}

void MG_MoreGames::OnSettingsReadComplete()
{
    if (!Settings)
        return;
    // Puts the cached games in order now; finishRead sorts again, since a read can replace them.
    GamesData->SortGames(Settings->SortedList);
    // Taken before ReadPage so that, after it, the object can be checked without touching its
    // members.
    std::weak_ptr<bool> alive = mAlive;
    if (ReadOnStart)
        ReadPage();
    if (alive.expired() || !*alive.lock())
        return;
    MG_Events::OnAddSettingsReadComlete(Settings->ShowBadge, Settings->ButtonIconID, Settings->BubbleList);
}

void MG_MoreGames::ReadPage()
{
    log("ReadPage ");
    // Drops the handler of an earlier manual read, which would otherwise be told about this one.
    OnReadComplete = nullptr;
    if (PageReader)
        PageReader();
}

void MG_MoreGames::ManualReadPage(MG_ReadHandler handler, bool autoLoadIcons)
{
    OnReadComplete = std::move(handler);
    AutoLoadIcons = autoLoadIcons;
    // Before Init there is no reader, so the handler is told of the failure at once.
    if (PageReader)
        PageReader();
    else if (OnReadComplete)
        OnReadComplete(false);
}

// Calls done once the reply is in, but not if this object is gone by then. Only a status from 200
// to 299 counts as success; a 404 arrives as a failure with the text "HTTP status 404". The size
// limit applies to pages, settings and icons alike.
void MG_MoreGames::download(const std::string& url,
                            std::function<void(bool ok, const std::string& body, const std::string& error)> done)
{
    WebRequest request;
    request.url = url;
    request.maxReplyBytes = MAX_PAGE_BYTES;
    std::weak_ptr<bool> alive = mAlive;
    MG_webOf(context()).send(std::move(request), [alive, done = std::move(done)](const Result<WebReply>& reply) {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        if (!reply) {
            done(false, {}, reply.error());
            return;
        }
        if (reply->status < 200 || reply->status > 299) {
            done(false, {}, "HTTP status " + std::to_string(reply->status));
            return;
        }
        done(true, reply->body, {});
    });
}

void MG_MoreGames::finishRead(bool success)
{
    std::weak_ptr<bool> alive = mAlive;
    if (OnReadComplete) {
        // Called through a copy, because the handler may start another read, which assigns
        // OnReadComplete while it is running.
        MG_ReadHandler handler = OnReadComplete;
        handler(success);
        if (alive.expired() || !*alive.lock())
            return;
    }
    // Sorting comes before the icons and the saving, so both follow the wanted order.
    if (Settings)
        GamesData->SortGames(Settings->SortedList);
    // Without an answer the cached pictures are all there is.
    if (AutoLoadIcons)
        LoadIcons(AlwaysUseCachedIcons || !success, IconSize);
    if (LocalCache) {
        LocalCache->SaveToCache(GamesData->IconsPath, PLATFORM + CACHE_KEY_PATH);
        LocalCache->SaveToCache(GamesData->GameStoreLink, PLATFORM + CACHE_KEY_LINK);
    }
    // Reset last: a read asked for by the handler above still finds inProcess set and is turned
    // away by the source's check.
    inProcess = false;
}

void MG_MoreGames::LoadIcons(bool useCache, int iconSize)
{
    if (!LocalCache)
        return;
    // Outdates the rounds before: if round 3 starts while a download of round 2 is open, its reply
    // finds 2 instead of 3 and is dropped.
    const std::uint64_t generation = ++mIconGeneration;
    // The pictures follow the catalogue's order; pictures loaded before stay.
    MG_OrderedMap sprites;
    // Built from IconsPath, so pictures of games no longer listed fall away.
    for (const auto& [id, address] : GamesData->IconsPath)
        sprites.set(id, GamesData->IconsSprite.get(id));
    if (useCache)
        LocalCache->ReadSpriteFromCache(GamesData->IconsPath, sprites, iconSize);
    GamesData->IconsSprite = std::move(sprites);
    mIconQueue.clear();
    // Only games without a picture but with an address are queued. If there are none, loadNextIcon
    // reports the set straight away.
    for (const auto& [id, picture] : GamesData->IconsSprite)
        if (picture.empty() && !GamesData->IconsPath.get(id).empty())
            mIconQueue.push_back(id);
    mIconsQueued = static_cast<int>(mIconQueue.size());
    loadNextIcon(generation);
}

void MG_MoreGames::loadNextIcon(std::uint64_t generation)
{
    if (generation != mIconGeneration)
        return;
    if (mIconQueue.empty()) {
        mIconsQueued = 0;
        MG_Events::OnLoadIconsComplete(GamesData->IconsSprite, GamesData->GameStoreLink);
        return;
    }
    // Copied before the erase, which would leave a reference to the front element dangling.
    const std::string id = mIconQueue.front();
    mIconQueue.erase(mIconQueue.begin());
    // The one added is the icon now being fetched. With three icons the count goes 3, 2, 1 and
    // then 0 when the queue is found empty.
    mIconsQueued = static_cast<int>(mIconQueue.size()) + 1;
    const std::string address = GamesData->IconsPath.get(id);
    download(address, [this, id, address, generation](bool ok, const std::string& body, const std::string& error) {
        if (generation != mIconGeneration)
            return;
        // A failed icon is logged and its entry stays empty, so one bad picture does not stop the
        // rest.
        if (!ok || !MG_looksLikeImage(body)) {
            Game::Log("Error on load game icon from:  " + address + (ok ? " (not a picture)" : " (" + error + ")"),
                      LogType::Error);
        } else if (auto file = LocalCache->SaveSpriteToCache(id, body); file) {
            GamesData->AddIcon(id, file->string());
        } else {
            Game::Log("Error on load game icon from:  " + address + " (" + file.error() + ")", LogType::Error);
        }
        // The next download starts only here, after the reply to the one before, so a round has
        // one icon request open at a time.
        loadNextIcon(generation);
    });
}

} // namespace mindi
