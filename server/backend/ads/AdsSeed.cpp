// The units and creatives a fresh advertising module serves, so a new installation shows
// advertisements out of the box: the title's own units, the networks' published test units,
// the video network's three placements, and one creative of each kind drawn as SVG.
#include "AdsStore.h"

#include <openssl/evp.h>

namespace mindi::backend::ads {

namespace {

std::string base64(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

const char* BANNER_SVG = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="640" height="100" viewBox="0 0 640 100">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#2b1055"/><stop offset="1" stop-color="#7597de"/></linearGradient></defs>
<rect width="640" height="100" rx="10" fill="url(#g)"/>
<circle cx="56" cy="50" r="34" fill="#ffd86b"/><path d="M40 50 l12 12 l22 -26" stroke="#2b1055" stroke-width="8" fill="none" stroke-linecap="round"/>
<text x="108" y="45" font-family="DejaVu Sans" font-size="28" font-weight="bold" fill="#ffffff">Sudoku Garden</text>
<text x="108" y="77" font-family="DejaVu Sans" font-size="19" fill="#e6e9ff">Calm puzzles, fresh every day</text>
<rect x="494" y="26" width="126" height="48" rx="24" fill="#ffd86b"/>
<text x="557" y="58" text-anchor="middle" font-family="DejaVu Sans" font-size="22" font-weight="bold" fill="#2b1055">PLAY</text>
</svg>)SVG";

const char* FULLSCREEN_SVG = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720" viewBox="0 0 1280 720">
<defs><radialGradient id="bg" cx="0.5" cy="0.4" r="0.8"><stop offset="0" stop-color="#1f7a8c"/><stop offset="1" stop-color="#022b3a"/></radialGradient></defs>
<rect width="1280" height="720" fill="url(#bg)"/>
<g opacity="0.18" fill="#bfdbf7"><circle cx="140" cy="120" r="90"/><circle cx="1150" cy="610" r="140"/><circle cx="1060" cy="130" r="50"/></g>
<g transform="translate(250 190) rotate(-8)"><rect width="220" height="300" rx="22" fill="#ffffff"/><text x="110" y="180" text-anchor="middle" font-family="DejaVu Sans" font-size="150" fill="#c9000f">&#9829;</text></g>
<g transform="translate(400 170) rotate(6)"><rect width="220" height="300" rx="22" fill="#ffffff"/><text x="110" y="190" text-anchor="middle" font-family="DejaVu Sans" font-size="150" fill="#1a1a1a">&#9824;</text></g>
<text x="700" y="300" font-family="DejaVu Sans" font-size="72" font-weight="bold" fill="#ffffff">Rummy Rivers</text>
<text x="700" y="360" font-family="DejaVu Sans" font-size="32" fill="#e1e5f2">Meld, draw and win with friends</text>
<rect x="700" y="420" width="300" height="84" rx="42" fill="#f2c14e"/>
<text x="850" y="475" text-anchor="middle" font-family="DejaVu Sans" font-size="36" font-weight="bold" fill="#022b3a">INSTALL</text>
</svg>)SVG";

const char* VIDEO_SVG = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720" viewBox="0 0 1280 720">
<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ff9a5a"/><stop offset="1" stop-color="#6a2c70"/></linearGradient></defs>
<rect width="1280" height="720" fill="url(#sky)"/>
<circle cx="980" cy="250" r="120" fill="#ffe29a" opacity="0.9"/>
<path d="M0 560 Q 320 440 640 540 T 1280 520 V720 H0 Z" fill="#3f1651"/>
<path d="M0 620 Q 400 540 800 620 T 1280 600 V720 H0 Z" fill="#24092e"/>
<text x="120" y="250" font-family="DejaVu Sans" font-size="80" font-weight="bold" fill="#ffffff">Kite Quest</text>
<text x="120" y="315" font-family="DejaVu Sans" font-size="34" fill="#fff3e6">Fly higher. Collect the sunset stars.</text>
<g transform="translate(520 330) rotate(18)"><path d="M0 -70 L55 0 L0 90 L-55 0 Z" fill="#f2c14e" stroke="#ffffff" stroke-width="6"/><path d="M0 90 q 20 40 -10 80 q -25 35 10 70" stroke="#ffffff" stroke-width="4" fill="none"/></g>
</svg>)SVG";

} // namespace

std::vector<AdUnit> defaultUnits()
{
    std::vector<AdUnit> u;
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
    admob("ca-app-pub-3940256099942544/2247696110", "native", true);
    admob("ca-app-pub-3940256099942544/3419835294", "appopen", true);
    admob("ca-app-pub-3940256099942544/2934735716", "banner", true);
    admob("ca-app-pub-3940256099942544/4411468910", "interstitial", true);
    admob("ca-app-pub-3940256099942544/1712485313", "rewarded", true);
    admob("ca-app-pub-3940256099942544/3986624511", "native", true);
    for (const char* placement : {"banner", "video", "rewardedVideo"})
        u.push_back(AdUnit{NETWORK_VIDEO, placement, placement, 1.0, 0, false, 0, 0});
    return u;
}

std::vector<Creative> builtInCreatives()
{
    std::vector<Creative> c;
    c.push_back(Creative{0, "banner", "svg", "Sudoku Garden banner", "https://mindi.example/games/sudoku-garden",
                         base64(BANNER_SVG), 0, true, 0, 0, 0});
    c.push_back(Creative{0, "fullscreen", "svg", "Rummy Rivers", "https://mindi.example/games/rummy-rivers",
                         base64(FULLSCREEN_SVG), 0, true, 0, 0, 0});
    c.push_back(Creative{0, "video", "svg", "Kite Quest trailer", "https://mindi.example/games/kite-quest",
                         base64(VIDEO_SVG), 15, true, 0, 0, 0});
    return c;
}

} // namespace mindi::backend::ads
