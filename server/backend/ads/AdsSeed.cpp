// The units and creatives a fresh advertising module serves, so a new installation shows
// advertisements out of the box: the title's own units, the networks' published test units,
// the video network's three placements, and one creative of each kind drawn as SVG.
#include "AdsStore.h"

#include <openssl/evp.h>

namespace mindi::backend::ads {

namespace {

std::string base64(const std::string& bytes)
{
    // EVP_EncodeBlock also writes a closing zero, hence the + 1: 4 bytes give 4 * 2 + 1 = 9 here,
    // and n comes back as 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// The pictures carry no lettering: the game sets the advertiser's name and the call to action
// beside them in its own type.
const char* BANNER_SVG = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
<rect width="200" height="100" rx="12" fill="#2b1055"/>
<rect x="6" y="6" width="188" height="88" rx="9" fill="#7597de"/>
<g transform="translate(62 12)" fill="#ffffff" stroke="#2b1055" stroke-width="2">
<rect width="76" height="76" rx="6"/>
<path d="M25.3 0 V76 M50.6 0 V76 M0 25.3 H76 M0 50.6 H76" fill="none"/>
</g>
<circle cx="75" cy="25" r="8" fill="#ffd86b"/><circle cx="125" cy="75" r="8" fill="#ffd86b"/><circle cx="100" cy="50" r="8" fill="#f25f5c"/>
<path d="M18 70 q12 -30 24 0 q-12 10 -24 0 Z" fill="#5fd38d"/><path d="M158 72 q12 -34 26 0 q-13 10 -26 0 Z" fill="#5fd38d"/>
</svg>)SVG";

// The SVG delimiter of the raw string is needed: the picture contains )" in its transform
// attributes, as in rotate(-10)", which would end a plain raw string. Shapes are painted in the
// order written, so the background rectangles come first and the three cards overlap from left to
// right, each over the one before.
const char* FULLSCREEN_SVG = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720" viewBox="0 0 1280 720">
<rect width="1280" height="720" fill="#0b3d4f"/>
<rect y="360" width="1280" height="360" fill="#0a3344"/>
<g fill="#1f6f86" opacity="0.6"><circle cx="140" cy="120" r="90"/><circle cx="1150" cy="610" r="140"/><circle cx="1060" cy="130" r="50"/></g>
<path d="M0 600 Q 320 520 640 590 T 1280 570 V720 H0 Z" fill="#07293a"/>
<g transform="translate(380 150) rotate(-10)"><rect width="240" height="330" rx="24" fill="#ffffff" stroke="#d9a21b" stroke-width="6"/>
<path d="M120 90 C 80 40 20 90 120 200 C 220 90 160 40 120 90 Z" fill="#c9000f"/></g>
<g transform="translate(560 130) rotate(8)"><rect width="240" height="330" rx="24" fill="#ffffff" stroke="#d9a21b" stroke-width="6"/>
<path d="M120 60 C 40 140 60 210 110 190 L 95 250 H 145 L 130 190 C 180 210 200 140 120 60 Z" fill="#1a1a1a"/></g>
<g transform="translate(740 170) rotate(22)"><rect width="240" height="330" rx="24" fill="#ffffff" stroke="#d9a21b" stroke-width="6"/>
<path d="M120 70 L 190 165 L 120 260 L 50 165 Z" fill="#c9000f"/></g>
<g fill="#f2c14e"><circle cx="300" cy="520" r="26"/><circle cx="350" cy="545" r="20"/><circle cx="1010" cy="500" r="24"/></g>
</svg>)SVG";

// A still picture: nothing in it moves, and its playing time is the duration given in
// builtInCreatives(). It is the sole built-in picture that rewarded units can show, as kindsFor()
// in AdsService.cpp allows them the video kind alone.
const char* VIDEO_SVG = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720" viewBox="0 0 1280 720">
<rect width="1280" height="720" fill="#6a2c70"/>
<rect width="1280" height="420" fill="#b83b5e"/>
<rect width="1280" height="220" fill="#f08a5d"/>
<circle cx="980" cy="300" r="130" fill="#f9ed69"/>
<path d="M0 560 Q 320 440 640 540 T 1280 520 V720 H0 Z" fill="#3f1651"/>
<path d="M0 630 Q 400 550 800 630 T 1280 610 V720 H0 Z" fill="#24092e"/>
<g transform="translate(470 250) rotate(18)"><path d="M0 -90 L70 0 L0 120 L-70 0 Z" fill="#f2c14e" stroke="#ffffff" stroke-width="7"/>
<path d="M0 -90 V120 M-70 0 H70" stroke="#d9a21b" stroke-width="4"/>
<path d="M0 120 q 26 50 -12 100 q -30 45 12 90" stroke="#ffffff" stroke-width="5" fill="none"/></g>
<g fill="#ffffff"><circle cx="200" cy="120" r="5"/><circle cx="330" cy="80" r="4"/><circle cx="720" cy="110" r="6"/><circle cx="1160" cy="90" r="4"/></g>
</svg>)SVG";

} // namespace

// Returns 21 units: nine of the title, nine test units and three video placements. A request finds
// its unit by network and id, so an id changed here must change in the game as well, or its
// requests are answered with "unknown unit".
std::vector<AdUnit> defaultUnits()
{
    std::vector<AdUnit> u;
    // The units made here begin with fill rate 1.0, no delay and zero request and fill counts; the
    // test mark is passed on in the answer to a request.
    auto admob = [&u](const char* id, const char* format, bool test) {
        u.push_back(AdUnit{NETWORK_ADMOB, id, format, 1.0, 0, test, 0, 0});
    };
    // The title's configured units, and its built-in app-open units.
    admob("mindi-ads-android-banner", "banner", false);
    admob("mindi-ads-android-interstitial", "interstitial", false);
    admob("mindi-ads-android-exit-interstitial", "interstitial", false);
    admob("mindi-ads-android-rewarded", "rewarded", false);
    admob("mindi-ads-ios-banner", "banner", false);
    admob("mindi-ads-ios-interstitial", "interstitial", false);
    admob("mindi-ads-ios-rewarded", "rewarded", false);
    admob("ca-app-pub-7305561942830126/4718203659", "appopen", false);
    admob("ca-app-pub-7305561942830126/9026481735", "appopen", false);
    // The network's published test units.
    admob("ca-app-pub-3940256099942544/6300978111", "banner", true);
    admob("ca-app-pub-3940256099942544/1033173712", "interstitial", true);
    admob("ca-app-pub-3940256099942544/5224354917", "rewarded", true);
    // kindsFor() knows no creative kind for native, so a request for such a unit is answered with
    // no fill.
    admob("ca-app-pub-3940256099942544/2247696110", "native", true);
    admob("ca-app-pub-3940256099942544/3419835294", "appopen", true);
    admob("ca-app-pub-3940256099942544/2934735716", "banner", true);
    admob("ca-app-pub-3940256099942544/4411468910", "interstitial", true);
    admob("ca-app-pub-3940256099942544/1712485313", "rewarded", true);
    admob("ca-app-pub-3940256099942544/3986624511", "native", true);
    // The placement's name doubles as its format, and the format decides the creative: banner
    // takes banners, video takes fullscreen or video pictures, and rewardedVideo takes videos only
    // and leads to a reward.
    for (const char* placement : {"banner", "video", "rewardedVideo"})
        u.push_back(AdUnit{NETWORK_VIDEO, placement, placement, 1.0, 0, false, 0, 0});
    return u;
}

// Without the banner here, banner units of a fresh installation could not fill, and without the
// video, rewarded ones could not. Interstitial and app-open units choose between fullscreen and
// video at random.
std::vector<Creative> builtInCreatives()
{
    std::vector<Creative> c;
    c.push_back(Creative{0, "banner", "svg", "Sudoku Garden", "https://mindi.example/games/sudoku-garden",
                         base64(BANNER_SVG), 0, true, 0, 0, 0});
    c.push_back(Creative{0, "fullscreen", "svg", "Rummy Rivers", "https://mindi.example/games/rummy-rivers",
                         base64(FULLSCREEN_SVG), 0, true, 0, 0, 0});
    // The 15 is the duration in seconds; ads-add-creative likewise demands one above 0 for a
    // video.
    c.push_back(Creative{0, "video", "svg", "Kite Quest", "https://mindi.example/games/kite-quest",
                         base64(VIDEO_SVG), 15, true, 0, 0, 0});
    return c;
}

} // namespace mindi::backend::ads
