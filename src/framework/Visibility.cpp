/*
 * Decides a node's active state in awake from compile-time facts: the platform macros, or the
 * fixed set of enabled services.
 */
#include "framework/Visibility.h"

namespace mindi {

RuntimePlatform runningPlatform()
{
#if defined(__ANDROID__)
    return RuntimePlatform::ANDROID;
#elif defined(__EMSCRIPTEN__)
    return RuntimePlatform::WEBGL;
#elif defined(__APPLE__)
#if defined(__ENVIRONMENT_IPHONE_OS_VERSION_MIN_REQUIRED__)
    return RuntimePlatform::IOS;
#else
    return RuntimePlatform::MAC;
#endif
#elif defined(_WIN32)
    return RuntimePlatform::UWP;
#else
    return RuntimePlatform::UNKOWN;
#endif
}

void PlatformSpecificVisibility::awake()
{
    // A platform without an entry stays visible; among several entries for one platform the first
    // decides.
    node().setActive(true);
    RuntimePlatform here = runningPlatform();
    for (const Entry& e : platforms) {
        if (e.platform == here) {
            node().setActive(e.isVisible);
            return;
        }
    }
}

bool isServiceEnabled(Services s) { return s == Services::PLAYFAB || s == Services::PHOTON; }

// FACEBOOK stays hidden even with visible set to true.
void ServiceSpecificVisibility::awake() { node().setActive(isServiceEnabled(service.service) && service.visible); }

} // namespace mindi
