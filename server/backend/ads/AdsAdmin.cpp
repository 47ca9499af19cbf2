/*
 * Runs the "ads-" words of the admin command line against an AdsStore. runAdsAdmin() picks the
 * command by name and argument count, checks the values, calls the store and turns the outcome
 * into an exit status: 0 when done, 1 through failed(), 2 through usage(). Results go to standard
 * output and messages to standard error, so a script can read the output as it is. A new picture
 * is checked, encoded as base64 and stored together with its details.
 */
#include "AdsAdmin.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace mindi::backend::ads {

using nlohmann::json;

namespace {

constexpr size_t MAX_CREATIVE_BYTES = 2 * 1024 * 1024;

int usage()
{
    std::cerr << "usage: mindi-backend admin COMMAND [--db PATH|URL]\n" << adsUsage();
    return 2;
}

int failed(const std::string& what)
{
    std::cerr << "mindi-backend admin: " << what << "\n";
    return 1;
}

// True only when the whole text is a number: "0.5x" stops after 3 of 4 characters and fails.
// std::stod throws on empty or out-of-range text, which counts as a failure too. out may already
// be changed when the result is false.
bool number(const std::string& s, double& out)
{
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size();
    } catch (const std::exception&) {
        return false;
    }
}

std::string base64(const std::string& bytes)
{
    // Four characters for each started group of 3 bytes, plus the zero that EVP_EncodeBlock
    // appends: 5 bytes need 4 * 2 + 1 = 9. The return value leaves that zero out, so the text is
    // cut to 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// The picture's format from its bytes: a PNG signature or an SVG root element.
std::string pictureFormat(const std::string& bytes)
{
    static const std::string PNG("\x89PNG\r\n\x1a\n", 8);
    if (bytes.compare(0, PNG.size(), PNG) == 0)
        return "png";
    // Searched anywhere in the file, since an XML declaration or a comment may stand before the
    // root element.
    if (bytes.find("<svg") != std::string::npos)
        return "svg";
    return {};
}

int addCreative(AdsStore& store, const Clock& clock, const std::vector<std::string>& args)
{
    // ads-add-creative KIND FILE [--name N] [--duration S] [--click URL]
    if (args.size() < 3)
        return usage();
    Creative c;
    c.kind = args[1];
    if (c.kind != "banner" && c.kind != "fullscreen" && c.kind != "video")
        return failed("the kind is banner, fullscreen or video");
    // Options come in pairs after the kind and the file, so a last option without its value is a
    // usage error.
    for (size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage();
        if (args[i] == "--name")
            c.name = args[i + 1];
        else if (args[i] == "--click")
            c.clickUrl = args[i + 1];
        else if (args[i] == "--duration") {
            if (!number(args[i + 1], c.duration) || c.duration <= 0 || c.duration > 120)
                return failed("the duration is a number of seconds from 0 to 120");
        } else
            return usage();
    }
    // Checked after the loop because --duration may be left out; the other kinds can do without
    // it.
    if (c.kind == "video" && c.duration <= 0)
        return failed("a video creative needs --duration SECONDS");
    std::ifstream in(args[2], std::ios::binary);
    if (!in)
        return failed("cannot read " + args[2]);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > MAX_CREATIVE_BYTES)
        return failed("the picture is larger than 2 MB");
    c.format = pictureFormat(bytes);
    if (c.format.empty())
        return failed(args[2] + " is neither a PNG nor an SVG picture");
    if (c.name.empty())
        c.name = args[2];
    c.data = base64(bytes);
    auto id = store.addCreative(c, clock.now());
    if (!id)
        return failed("the database failed");
    std::cout << *id << "\n";
    return 0;
}

} // namespace

bool isAdsCommand(const std::vector<std::string>& args) { return !args.empty() && args[0].rfind("ads-", 0) == 0; }

const char* adsUsage()
{
    return "  ads-units                              print the advertising units with fill rates and counts\n"
           "  ads-set-fill NETWORK UNIT RATE [MS]    fill rate 0..1 of a unit (\"all\": every one), and its answer\n"
           "                                         delay in ms\n"
           "  ads-add-unit NETWORK UNIT FORMAT       add a unit (admob: banner, interstitial, rewarded, appopen;\n"
           "                                         video: banner, video, rewardedVideo)\n"
           "  ads-add-creative KIND FILE [--name N] [--duration S] [--click URL]\n"
           "                                         add an SVG or PNG creative (banner, fullscreen, video)\n"
           "  ads-creatives                          print the creatives with impressions, clicks, completions\n"
           "  ads-disable-creative ID / ads-enable-creative ID\n";
}

// args must not be empty, which isAdsCommand() establishes. A known command with the wrong number
// of words matches no branch and ends at the usage text; ads-add-creative checks its own count, as
// its options vary.
int runAdsAdmin(AdsStore& store, const Clock& clock, const std::vector<std::string>& args)
{
    const std::string& cmd = args[0];
    if (cmd == "ads-units" && args.size() == 1) {
        auto units = store.units();
        if (!units)
            return failed("the database failed");
        for (const AdUnit& u : *units)
            std::cout << json{{"network", u.network}, {"unit", u.unit},         {"format", u.format},
                              {"fillRate", u.fillRate}, {"delayMs", u.delayMs}, {"test", u.test},
                              {"requests", u.requests}, {"fills", u.fills}}
                             .dump()
                      << "\n";
        return 0;
    }
    if (cmd == "ads-set-fill" && (args.size() == 4 || args.size() == 5)) {
        double rate = 0, delay = 0;
        if (!number(args[3], rate) || rate < 0 || rate > 1)
            return failed("the fill rate is a number from 0 to 1");
        if (args.size() == 5 && (!number(args[4], delay) || delay < 0 || delay > 20000))
            return failed("the delay is a number of milliseconds from 0 to 20000");
        // "all" in place of the network or the unit names every one.
        auto all = store.units();
        if (!all)
            return failed("the database failed");
        int changedCount = 0;
        // Each unit is copied and written back whole, so fields not named here keep the values
        // just read. With "all banner 0.5" only units whose id is banner change, on whichever
        // network.
        for (AdUnit u : *all) {
            if ((args[1] != "all" && u.network != args[1]) || (args[2] != "all" && u.unit != args[2]))
                continue;
            u.fillRate = rate;
            // Without the MS word the unit's present delay stays; a fraction is dropped, so 1500.9
            // becomes 1500.
            if (args.size() == 5)
                u.delayMs = static_cast<int>(delay);
            if (!store.putUnit(u))
                return failed("the database failed");
            ++changedCount;
        }
        if (changedCount == 0)
            return failed("no unit " + args[2] + " on the " + args[1] + " network (see ads-units)");
        return 0;
    }
    if (cmd == "ads-add-unit" && args.size() == 4) {
        if (args[1] != NETWORK_ADMOB && args[1] != NETWORK_VIDEO)
            return failed("the network is admob or video");
        if (!store.putUnit(AdUnit{args[1], args[2], args[3], 1.0, 0, false, 0, 0}))
            return failed("the database failed");
        return 0;
    }
    if (cmd == "ads-add-creative")
        return addCreative(store, clock, args);
    if (cmd == "ads-creatives" && args.size() == 1) {
        auto list = store.creatives();
        if (!list)
            return failed("the database failed");
        // The names are typed by hand or taken from file paths and may not be valid UTF-8, on
        // which a plain dump() throws; the replace handler puts U+FFFD instead. The indent of -1
        // keeps one object to a line.
        for (const Creative& c : *list)
            std::cout << json{{"id", c.id},
                              {"kind", c.kind},
                              {"format", c.format},
                              {"name", c.name},
                              {"duration", c.duration},
                              {"enabled", c.enabled},
                              {"impressions", c.impressions},
                              {"clicks", c.clicks},
                              {"completions", c.completions}}
                             .dump(-1, ' ', false, json::error_handler_t::replace)
                      << "\n";
        return 0;
    }
    if ((cmd == "ads-disable-creative" || cmd == "ads-enable-creative") && args.size() == 2) {
        double id = 0;
        if (!number(args[1], id) || id < 1)
            return usage();
        // Two layers of result: r itself fails when the database does, while a false value inside
        // means no creative has that id.
        auto r = store.setCreativeEnabled(static_cast<int64_t>(id), cmd == "ads-enable-creative");
        if (!r)
            return failed("the database failed");
        if (!*r)
            return failed("no creative " + args[1]);
        return 0;
    }
    return usage();
}

} // namespace mindi::backend::ads
