// Small helpers used all over the front end: delayed calls tied to an owner, number and text
// trimming, transparency, URL checks, camel-case spacing and an in-place shuffle driven by
// the device's one shared random generator (seedable, so a test replays a shuffle exactly).
#pragma once

#include "engine/Drawables.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mindi {

class ExtensionUtils {
public:
    // Runs `action` after `delay` seconds unless the owner is destroyed first.
    static TimerId InvokeDelayed(Component& owner, std::function<void()> action, double delay);
    static TimerId InvokeDelayed(Node& owner, std::function<void()> action, double delay);

    // truncate(value * 10^places) / 10^places, computed in double precision.
    static float TruncateDecimal(float value, int places);

    // The first maxLength characters (code points, so a multi-byte letter is never split).
    static std::string Truncate(const std::string& text, int maxLength);

    // Keeps the colour, replaces its alpha; nothing for a missing image.
    static void SetTransparency(Graphic* image, float alpha);

    // A well-formed absolute URI: a scheme (a letter, then letters, digits, '+', '-', '.'),
    // ':' and a non-empty rest without blanks; "//" alone does not count as a rest.
    static bool IsValidURL(std::string_view url);

    // A blank before each upper-case letter that does not follow a blank, the first excepted.
    static std::string AddSpacesForCamelCase(const std::string& text);

    // Upper case for display, covering the accented Latin letters of our six languages.
    static std::string toUpper(std::string_view text);

    // The device's shared generator (a process-wide one when no device is current).
    static std::mt19937& randomGenerator();
    static void seedRandom(std::uint32_t seed);
    // Uniform in [0, n).
    static int randomIndex(int n);
    // Uniform in [lo, hi].
    static float randomRange(float lo, float hi);

    // For n from the count down to 2: k uniform in [0, n), swap items k and n - 1.
    template <typename T>
    static void Shuffle(std::vector<T>& list)
    {
        for (int n = static_cast<int>(list.size()); n > 1; --n) {
            int k = randomIndex(n);
            std::swap(list[static_cast<std::size_t>(k)], list[static_cast<std::size_t>(n - 1)]);
        }
    }

    template <typename Map, typename Action>
    static void ForEach(const Map& dictionary, Action&& action)
    {
        for (const auto& [key, value] : dictionary)
            action(key, value);
    }
};

} // namespace mindi
