/*
 * Turns a parsed JSON object into a GameData record and converts its two enums to and from their
 * names. fromJson walks the keys of the object, looks each one up in a static table that ties a
 * key to a field, and lets the type of that field choose how the value is checked. The enum
 * helpers rest on two name arrays whose positions are the enum values, and fromJson uses the same
 * lookup for the mode and the link. A record is built in a local object and handed out complete,
 * or not at all.
 */
#include "config/GameData.h"

#include <nlohmann/json.hpp>

#include <array>
#include <climits>
#include <variant>

namespace mindi {

using nlohmann::json;

namespace {

// The position of a name is its enum value, so the order must follow GameMode in the header: index
// 0 is Online, index 1 is Offline. A new enumerator needs its name at the matching place and a
// larger array size.
constexpr std::array<std::string_view, 2> GAME_MODE_NAMES = {"Online", "Offline"};
constexpr std::array<std::string_view, 2> BASE_GOOGLE_LINK_NAMES = {"dev", "developer"};

// Compares the text with each name in turn and casts the position of the match to E. The
// comparison is exact: "Offline" matches at index 1 and gives GameMode::Offline, while "offline"
// or an empty text gives nullopt.
template <typename E, std::size_t N>
std::optional<E> enumFromName(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name)
            return static_cast<E>(static_cast<int>(i));
    return std::nullopt;
}

// The reverse lookup. An index outside the array, such as a GameMode cast from 2, gives an empty
// view instead of a read past the end. The names are string literals, so a returned view stays
// valid for the whole run.
template <std::size_t N>
std::string_view enumName(const std::array<std::string_view, N>& names, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return {};
    return names[static_cast<std::size_t>(index)];
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

} // namespace

std::string_view gameModeName(GameMode m) { return enumName(GAME_MODE_NAMES, static_cast<int>(m)); }
std::optional<GameMode> gameModeFromName(std::string_view name)
{
    return enumFromName<GameMode>(GAME_MODE_NAMES, name);
}
std::string_view baseGoogleLinkName(BaseGoogleLink l) { return enumName(BASE_GOOGLE_LINK_NAMES, static_cast<int>(l)); }
std::optional<BaseGoogleLink> baseGoogleLinkFromName(std::string_view name)
{
    return enumFromName<BaseGoogleLink>(BASE_GOOGLE_LINK_NAMES, name);
}

// Keys missing from the object leave their fields at the defaults from the header, so an empty
// object gives a default record. The first bad value ends the read with an error and the partly
// filled record is dropped; warnings collected up to then stay in the caller's list.
Result<GameData> GameData::fromJson(const json& doc, std::string_view source, std::vector<std::string>* warnings)
{
    using Member = std::variant<int GameData::*, bool GameData::*, std::string GameData::*,
                                std::vector<std::string> GameData::*, GameMode GameData::*, BaseGoogleLink GameData::*>;
    struct Field {
        std::string_view key;
        // Points to a field of the class, not of one object, so a single static table serves every
        // record. The alternative it holds tells std::visit the field's type; a field of a new
        // type needs a new alternative and a branch below.
        Member member;
    };
    // Keys in declared order; a record may leave any of them out.
    static const Field FIELDS[] = {
        {"gameVersion", &GameData::_gameVersion},
        {"gameMode", &GameData::_gameMode},
        {"useLogs", &GameData::_useLogs},
        {"usePlayfab", &GameData::_usePlayfab},
        {"playfabID", &GameData::_playfabID},
        {"usePhoton", &GameData::_usePhoton},
        {"photonID", &GameData::_photonID},
        {"photonChatID", &GameData::_photonChatID},
        {"useFacebook", &GameData::_useFacebook},
        {"facebookID", &GameData::_facebookID},
        {"useIAP", &GameData::_useIAP},
        {"androidAdmobAppID", &GameData::_androidAdmobAppID},
        {"androidBannerID", &GameData::_androidBannerID},
        {"androidInterstitialID", &GameData::_androidInterstitialID},
        {"androidExitInterstitialID", &GameData::_androidExitInterstitialID},
        {"androidRewardID", &GameData::_androidRewardID},
        {"androidNativeAdID", &GameData::_androidNativeAdID},
        {"iosAdmobAppID", &GameData::_iosAdmobAppID},
        {"iosBannerID", &GameData::_iosBannerID},
        {"iosInterstitialID", &GameData::_iosInterstitialID},
        {"iosRewardID", &GameData::_iosRewardID},
        {"iosNativeAdID", &GameData::_iosNativeAdID},
        {"useVideoAds", &GameData::_useVideoAds},
        {"videoAdAppIDAndroid", &GameData::_videoAdAppIDAndroid},
        {"videoAdAppIDiOS", &GameData::_videoAdAppIDiOS},
        {"rewardAdCoins", &GameData::_rewardAdCoins},
        {"useAnalytics", &GameData::_useAnalytics},
        {"backgroundMusicClip", &GameData::_backgroundMusicClip},
        {"guestAvatars", &GameData::_guestAvatars},
        {"privacyPolicyURL", &GameData::_privacyPolicyURL},
        {"androidDeveloperID", &GameData::_androidDeveloperID},
        {"baseGoogleLink", &GameData::_baseGoogleLink},
        {"iosDeveloperID", &GameData::_iosDeveloperID},
        {"iosAPPID", &GameData::_iosAPPID},
        {"macAPPID", &GameData::_macAPPID},
        {"appShareURLAndroid", &GameData::_appShareURLAndroid},
        {"appShareURLiOS", &GameData::_appShareURLiOS},
        {"appShareURLMac", &GameData::_appShareURLMac},
        {"appShareURLWebGL", &GameData::_appShareURLWebGL},
        {"appShareURLUWP", &GameData::_appShareURLUWP},
        {"facebookPageURL", &GameData::_facebookPageURL},
        {"gameTitle", &GameData::_gameTitle},
        {"publisherName", &GameData::_publisherName},
        {"bundleIdentifier", &GameData::_bundleIdentifier},
        {"bundleVersion", &GameData::_bundleVersion},
        {"bundleCode", &GameData::_bundleCode},
        {"appIcon", &GameData::_appIcon},
        {"icons", &GameData::_icons},
        {"androidAdaptiveIconBG", &GameData::_androidAdaptiveIconBG},
        {"androidAdaptiveIconForground", &GameData::_androidAdaptiveIconForground},
        {"didEncryptAdIDs", &GameData::_didEncryptAdIDs},
        {"keystoreFileName", &GameData::_keystoreFileName},
        {"keystorePass", &GameData::_keystorePass},
        {"keyaliasName", &GameData::_keyaliasName},
        {"keyaliasPass", &GameData::_keyaliasPass},
    };

    const std::string where(source);
    if (!doc.is_object())
        return Error{where + ": a game data record must be a JSON object"};

    GameData data;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const Field* field = nullptr;
        for (const Field& f : FIELDS)
            if (f.key == it.key())
                field = &f;
        if (!field) {
            if (warnings)
                warnings->push_back(where + ": unknown key " + inQuotes(it.key()) + " ignored");
            continue;
        }
        const json& v = it.value();
        const std::string name = inQuotes(field->key);
        // The visitor returns nothing, so it leaves its complaint here; the check after the visit
        // turns a text that is not empty into the error.
        std::string problem;
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(data.*member)>;
                // T is the type of the field behind the member pointer. The test has to be if
                // constexpr: the visitor is instantiated for each alternative, and a branch meant
                // for another type, such as assigning a string to a bool field, would not compile.
                if constexpr (std::is_same_v<T, int>) {
                    // A number written with a fraction, even 3.0, is parsed as a float and
                    // refused. The value is read as long long first, so that 3000000000 can be
                    // compared with INT_MAX before the cast to int could change it.
                    if (!v.is_number_integer())
                        problem = name + " must be a whole number";
                    else if (v.get<long long>() < INT_MIN || v.get<long long>() > INT_MAX)
                        problem = name + " is out of range";
                    else
                        data.*member = static_cast<int>(v.get<long long>());
                } else if constexpr (std::is_same_v<T, bool>) {
                    if (!v.is_boolean())
                        problem = name + " must be true or false";
                    else
                        data.*member = v.get<bool>();
                } else if constexpr (std::is_same_v<T, std::string>) {
                    if (!v.is_string())
                        problem = name + " must be a text";
                    else
                        data.*member = v.get<std::string>();
                } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                    if (!v.is_array()) {
                        problem = name + " must be a list of asset paths";
                        return;
                    }
                    std::vector<std::string> out;
                    for (std::size_t i = 0; i < v.size(); ++i) {
                        if (!v[i].is_string()) {
                            problem = name + " entry " + std::to_string(i) + " must be a text";
                            return;
                        }
                        out.push_back(v[i].get<std::string>());
                    }
                    data.*member = std::move(out);
                } else {
                    if (!v.is_string()) {
                        problem = name + " must name a member";
                        return;
                    }
                    const std::string text = v.get<std::string>();
                    std::optional<T> parsed;
                    if constexpr (std::is_same_v<T, GameMode>)
                        parsed = gameModeFromName(text);
                    else
                        parsed = baseGoogleLinkFromName(text);
                    if (!parsed)
                        problem = name + " has no member " + inQuotes(text);
                    else
                        data.*member = *parsed;
                }
            },
            field->member);
        if (!problem.empty())
            return Error{where + ": " + problem};
    }
    return data;
}

} // namespace mindi
