/*
 * Keeps a random identifier in the data folder, reads reachability from the network interfaces,
 * and records links and shared texts before passing them to optional hooks. The identifier is read
 * or made on the first request and then served from memory. Without a hook a link is only
 * recorded, while a shared text still raises onShared.
 */
#include "engine/Platform.h"

#include "engine/FileIo.h"
#include "engine/Log.h"

#include <fstream>
#include <random>
#include <sstream>

#include <ifaddrs.h>
#include <net/if.h>

namespace mindi {

namespace fs = std::filesystem;

DesktopPlatform::DesktopPlatform(fs::path dataDir) : mDataDir(std::move(dataDir)) {}

std::string DesktopPlatform::deviceUniqueIdentifier()
{
    if (!mDeviceId.empty())
        return mDeviceId;
    fs::path file = mDataDir / "device-id";
    FileRead stored = readSmallFile(file, 4096);
    std::string id = stored.text.substr(0, stored.text.find('\n'));
    // Only 32 lowercase hex digits are accepted; a missing, longer or uppercase first line leads
    // to a new identifier that replaces the file.
    if (stored.status == FileRead::Status::Ok && id.size() == 32 &&
        id.find_first_not_of("0123456789abcdef") == std::string::npos) {
        mDeviceId = id;
        return mDeviceId;
    }
    std::random_device rd;
    std::ostringstream os;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        os << hex[rd() % 16];
    mDeviceId = os.str();
    // A failed write is only logged: the identifier holds for this run, and a later run that finds
    // no valid file makes another.
    if (auto r = replaceFile(file, mDeviceId + "\n"); !r)
        Log::warning("device id could not be stored: " + r.error());
    return mDeviceId;
}

NetworkReachability DesktopPlatform::internetReachability()
{
    if (mOverride)
        return mForced;
    // Any interface that is up and not loopback counts, like a phone's "reachable via LAN".
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return NetworkReachability::NotReachable;
    bool found = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK)) {
            found = true;
            break;
        }
    }
    // getifaddrs allocated the list, so the loop breaks out to here rather than returning.
    freeifaddrs(list);
    return found ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

void DesktopPlatform::openURL(const std::string& url)
{
    mOpened.push_back(url);
    if (urlOpener && !urlOpener(url))
        Log::warning("could not open " + url);
}

void DesktopPlatform::shareText(const std::string& subject, const std::string& text)
{
    (void)subject;
    mShared.push_back(text);
    if (clipboardWriter)
        clipboardWriter(text);
    onShared.raise(text);
}

} // namespace mindi
