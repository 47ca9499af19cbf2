// The advertising module end to end: a real service, a real database, real HTTP. Units of both
// networks fill with creatives of their kind; fill rates, disabled creatives and unknown units
// give no fill; a completed rewarded view credits 500 coins once, with its own ledger reason.
#include "ServiceFixture.h"

#include <fstream>
#include <sstream>

namespace mindi::backend::test {
namespace {

using Ads = ServiceTest;

// The networks name their units differently: "video" takes a placement together with a game id,
// while any other name sends a single unit id.
json adRequest(const std::string& network, const std::string& unit, const std::string& format)
{
    json body{{"Network", network}, {"Format", format}};
    if (network == "video") {
        body["Placement"] = unit;
        body["GameId"] = "mindi-video-android";
    } else {
        body["Unit"] = unit;
    }
    return body;
}

// Uses raw because post would put /Client/ in front of the operation. An empty ticket sends no
// authorization header, as for a player who is not logged in.
Reply ads(Client& c, const std::string& op, const json& body, const std::string& ticket = "")
{
    return c.raw("/Ads/" + op, body.dump(), ticket);
}

// Reads one JSON value per line of admin output. A line that does not parse becomes a discarded
// value instead of throwing, so the checks that follow report the problem.
std::vector<json> lines(const std::string& out)
{
    std::vector<json> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        v.push_back(json::parse(line, nullptr, false));
    return v;
}

TEST_P(Ads, EveryUnitFillsWithACreativeOfItsKind)
{
    Client c(port());
    // The last column lists the kinds allowed, not one fixed answer: an interstitial may get a
    // still picture or a video, a rewarded unit must get a video.
    struct Case {
        const char* network;
        const char* unit;
        const char* format;
        std::set<std::string> kinds;
    } cases[] = {
        {"admob", "mindi-ads-android-banner", "banner", {"banner"}},
        {"admob", "mindi-ads-android-interstitial", "interstitial", {"fullscreen", "video"}},
        {"admob", "mindi-ads-android-rewarded", "rewarded", {"video"}},
        {"admob", "ca-app-pub-7305561942830126/4718203659", "appopen", {"fullscreen", "video"}},
        {"admob", "ca-app-pub-3940256099942544/5224354917", "rewarded", {"video"}},
        {"video", "banner", "banner", {"banner"}},
        {"video", "video", "video", {"fullscreen", "video"}},
        {"video", "rewardedVideo", "rewardedVideo", {"video"}},
    };
    for (const Case& k : cases) {
        Reply r = ads(c, "Request", adRequest(k.network, k.unit, k.format));
        ASSERT_EQ(r.status, 200) << k.unit;
        const json& d = r.data();
        ASSERT_TRUE(d.value("Fill", false)) << k.unit << " " << r.body.dump();
        EXPECT_TRUE(k.kinds.count(d["Creative"]["Kind"].get<std::string>())) << k.unit;
        // Just the unit whose id contains this number is expected to be flagged as a test; for the
        // others the flag must be false.
        EXPECT_EQ(d["Test"], std::string(k.unit).find("3940256099942544") != std::string::npos) << k.unit;
        // Fetches the picture by the id the fill returned, so the two operations are checked
        // against each other.
        Reply picture = ads(c, "Creative", {{"Id", d["Creative"]["Id"]}});
        ASSERT_EQ(picture.status, 200);
        EXPECT_EQ(picture.data()["Format"], "svg");
        EXPECT_FALSE(picture.data()["Data"].get<std::string>().empty());
    }
    Reply unknown = ads(c, "Request", adRequest("admob", "ca-app-pub-0000000000000000/0000000000", "banner"));
    EXPECT_FALSE(unknown.data()["Fill"]);
    // The unit exists and has just been filled as a banner; only the format differs.
    Reply mismatch = ads(c, "Request", adRequest("admob", "mindi-ads-android-banner", "rewarded"));
    EXPECT_FALSE(mismatch.data()["Fill"]);
    auto [status, out] = admin({"ads-units"});
    ASSERT_EQ(status, 0);
    for (const json& u : lines(out)) {
        if (u["unit"] == "mindi-ads-android-banner") {
            // The table asked for this unit once and the mismatch above once more, 1 + 1 = 2. An
            // exact count needs a database that no other test has used.
            EXPECT_EQ(u["requests"], 2) << "a fill and a refused format";
        }
    }
}

TEST_P(Ads, FillRatesAndDisabledCreativesGiveNoFill)
{
    Client c(port());
    // Rates of 0 and 1 leave nothing to chance, so one request is enough for each check. The
    // banner below still fills, which shows that the rate belongs to a single unit.
    ASSERT_EQ(admin({"ads-set-fill", "admob", "mindi-ads-android-interstitial", "0"}).first, 0);
    EXPECT_FALSE(ads(c, "Request", adRequest("admob", "mindi-ads-android-interstitial", "interstitial")).data()["Fill"]);
    EXPECT_TRUE(ads(c, "Request", adRequest("admob", "mindi-ads-android-banner", "banner")).data()["Fill"]);
    ASSERT_EQ(admin({"ads-set-fill", "all", "all", "0"}).first, 0);
    for (const char* placement : {"banner", "video", "rewardedVideo"})
        EXPECT_FALSE(ads(c, "Request", adRequest("video", placement, placement)).data()["Fill"]) << placement;
    // An unknown unit and a rate above 1 must both end the command with a failure code.
    EXPECT_NE(admin({"ads-set-fill", "admob", "no-such-unit", "0.5"}).first, 0);
    EXPECT_NE(admin({"ads-set-fill", "admob", "mindi-ads-android-banner", "1.5"}).first, 0);
    // Everything fills again from here, so the next missing fill can only come from the disabled
    // creative.
    ASSERT_EQ(admin({"ads-set-fill", "all", "all", "1"}).first, 0);

    // The only video creative disabled: rewarded units have nothing to fill with.
    auto [listed, out] = admin({"ads-creatives"});
    ASSERT_EQ(listed, 0);
    // Stays 0 if no video is listed, which the assertion below catches. The test relies on there
    // being one video; with several, just the last would be disabled and the units would still
    // fill.
    int64_t videoId = 0;
    for (const json& cr : lines(out))
        if (cr["kind"] == "video")
            videoId = cr["id"];
    ASSERT_GT(videoId, 0);
    ASSERT_EQ(admin({"ads-disable-creative", std::to_string(videoId)}).first, 0);
    EXPECT_FALSE(ads(c, "Request", adRequest("video", "rewardedVideo", "rewardedVideo")).data()["Fill"]);
    // Disabling also withdraws the picture, so an id kept from an earlier fill stops working.
    EXPECT_EQ(ads(c, "Creative", {{"Id", videoId}}).status, 404);

    // A new timed creative from a file fills them again; a file that is no picture is refused.
    const std::string svg = mDir.path() + "/trailer.svg";
    // The temporary stream closes at the end of the statement, so the whole file is written before
    // the admin process opens it.
    std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720"><rect width="1280" height="720" fill="#123"/></svg>)";
    const std::string text = mDir.path() + "/notes.txt";
    std::ofstream(text) << "just words";
    // Each refused command has a single fault: here the duration is given and only the content is
    // wrong, next the picture is good and the duration is absent.
    EXPECT_NE(admin({"ads-add-creative", "video", text, "--duration", "5"}).first, 0);
    EXPECT_NE(admin({"ads-add-creative", "video", svg}).first, 0) << "a video needs its running time";
    auto [added, id] = admin({"ads-add-creative", "video", svg, "--duration", "5", "--name", "Trailer"});
    ASSERT_EQ(added, 0);
    Reply r = ads(c, "Request", adRequest("video", "rewardedVideo", "rewardedVideo"));
    ASSERT_TRUE(r.data()["Fill"]);
    // It is the only enabled video, so the choice is certain. The command prints the new id, and
    // stoll ignores the line break after it.
    EXPECT_EQ(r.data()["Creative"]["Id"], std::stoll(id));
    EXPECT_EQ(r.data()["Creative"]["Name"], "Trailer");
    EXPECT_DOUBLE_EQ(r.data()["Creative"]["Duration"].get<double>(), 5);
}

TEST_P(Ads, ACompletedRewardedViewCreditsFiveHundredOnce)
{
    Client c(port());
    // The login supplies the ticket used for the claim. The ad requests themselves are sent
    // without one and are tied together by the view id.
    ASSERT_EQ(c.login("device-rewarded").status, 200);
    Reply fill = ads(c, "Request", adRequest("video", "rewardedVideo", "rewardedVideo"));
    ASSERT_TRUE(fill.data()["Fill"]);
    const std::string view = fill.data()["ViewId"];
    // The steps have an order: a completion counts only after an impression. This early attempt
    // must not use up the view, since the later one has to succeed.
    EXPECT_FALSE(ads(c, "Complete", {{"ViewId", view}}).data()["Recorded"]) << "not seen yet";
    EXPECT_TRUE(ads(c, "Impression", {{"ViewId", view}}).data()["Recorded"]);
    EXPECT_FALSE(ads(c, "Impression", {{"ViewId", view}}).data()["Recorded"]) << "one impression a view";
    EXPECT_TRUE(ads(c, "Click", {{"ViewId", view}}).data()["Recorded"]);
    Reply done = ads(c, "Complete", {{"ViewId", view}});
    ASSERT_TRUE(done.data()["Recorded"]);
    // The token is handed out once, with the first recorded completion, so the client has to keep
    // it until the claim.
    const std::string token = done.data()["RewardToken"];
    EXPECT_EQ(done.data()["RewardAmount"], 500);
    Reply again = ads(c, "Complete", {{"ViewId", view}});
    EXPECT_FALSE(again.data()["Recorded"]);
    EXPECT_FALSE(again.data().contains("RewardToken")) << "a replayed completion gets no new token";

    // The refused claim must leave the token unspent, because the same token is redeemed on the
    // next line.
    EXPECT_EQ(ads(c, "ClaimReward", {{"RewardToken", token}}).status, 401) << "only for a logged-in player";
    Reply credit = ads(c, "ClaimReward", {{"RewardToken", token}}, c.ticket());
    ASSERT_EQ(credit.status, 200) << credit.body.dump();
    EXPECT_EQ(credit.data()["Amount"], 500);
    // The account held 1000 before the claim, and 1000 + 500 = 1500.
    EXPECT_EQ(credit.data()["Balance"], 1500);
    Reply replay = ads(c, "ClaimReward", {{"RewardToken", token}}, c.ticket());
    EXPECT_EQ(replay.status, 400);
    // A token of 64 characters that was never issued gets the same status as one already spent.
    Reply other = ads(c, "ClaimReward", {{"RewardToken", std::string(64, 'f')}}, c.ticket());
    EXPECT_EQ(other.status, 400);

    json acct = player(c.playFabId());
    EXPECT_EQ(acct["VirtualCurrency"]["CN"], 1500);
    // The size shows that neither the repeated claim nor the invented token left an entry.
    ASSERT_EQ(acct["Ledger"].size(), 2u);
    int rewards = 0;
    // The reason contains the view id, so an entry can be traced to the view that earned it, and
    // counting the matches shows that it was paid once.
    for (const json& l : acct["Ledger"])
        if (l["reason"] == "RewardedAdView " + view) {
            ++rewards;
            EXPECT_EQ(l["delta"], 500);
        }
    EXPECT_EQ(rewards, 1);

    // A view of an interstitial completes without any token.
    Reply inter = ads(c, "Request", adRequest("admob", "mindi-ads-android-interstitial", "interstitial"));
    const std::string interView = inter.data()["ViewId"];
    // Without this impression the completion would not be recorded, whatever the format.
    ads(c, "Impression", {{"ViewId", interView}});
    Reply interDone = ads(c, "Complete", {{"ViewId", interView}});
    EXPECT_TRUE(interDone.data()["Recorded"]);
    EXPECT_FALSE(interDone.data().contains("RewardToken"));

    auto [status, out] = admin({"ads-creatives"});
    ASSERT_EQ(status, 0);
    // Summed over all creatives, because the interstitial may have been filled by a picture or by
    // the same video as the rewarded view.
    int64_t impressions = 0, clicks = 0, completions = 0;
    for (const json& cr : lines(out)) {
        impressions += cr["impressions"].get<int64_t>();
        clicks += cr["clicks"].get<int64_t>();
        completions += cr["completions"].get<int64_t>();
    }
    // One impression and one completion for each of the two views. The second impression, the
    // early completion and the repeated one were refused and must not be counted.
    EXPECT_EQ(impressions, 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(completions, 2);
}

TEST_P(Ads, MalformedRequestsAreRefusedWithTheirField)
{
    Client c(port());
    // Each body is wrong in one place, and the reply has to name that field. Types are strict: an
    // Id of "3" is refused because it is a string, a ViewId of 5 because it is a number. A unit
    // name of 300 letters is too long.
    struct Case {
        const char* op;
        json body;
        const char* field;
    } cases[] = {
        {"Request", json::object(), "Network"},
        {"Request", {{"Network", "elsewhere"}, {"Unit", "x"}}, "Network"},
        {"Request", {{"Network", "admob"}}, "Unit"},
        {"Request", {{"Network", "admob"}, {"Unit", std::string(300, 'u')}}, "Unit"},
        {"Request", {{"Network", "video"}, {"Placement", "video"}}, "GameId"},
        {"Creative", {{"Id", "3"}}, "Id"},
        {"Impression", {{"ViewId", 5}}, "ViewId"},
        {"Complete", {{"ViewId", "unknown"}}, "ViewId"},
    };
    for (const Case& k : cases) {
        Reply r = ads(c, k.op, k.body);
        EXPECT_EQ(r.status, 400) << k.op << " " << k.body.dump();
        EXPECT_TRUE(r.body["errorDetails"].contains(k.field)) << r.body.dump();
    }
    // Sent as raw text, since a dumped JSON value could never be malformed.
    EXPECT_EQ(c.raw("/Ads/Request", "{not json").status, 400);
    EXPECT_EQ(c.raw("/Ads/Nothing", "{}").status, 404);
}

} // namespace

// TEST_P only describes the tests. Without an instantiation googletest would run none of them.
MINDI_BACKEND_ON_BOTH_DATABASES(Ads);

} // namespace mindi::backend::test
