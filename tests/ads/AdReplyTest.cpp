// Reading the advertising service's answers: a well-formed fill, and every malformed, empty or
// out-of-range answer read as a no-fill; creative pictures, reward tokens and credits.
#include "ads/AdReply.h"

#include <gtest/gtest.h>

using namespace mindi;

namespace {

// The creative is pasted in as raw JSON, so it must be a whole object. The extra text lands
// straight after "Rewarded":true and must bring its own leading comma, as in ,"Test":true.
std::string fillReply(const std::string& creative, const std::string& extra = "")
{
    return R"({"code":200,"status":"OK","data":{"Fill":true,"ViewId":"0a1b2c","Format":"rewarded","Rewarded":true)" +
           extra + R"(,"Creative":)" + creative + "}}";
}

const char* GOOD_CREATIVE =
    R"({"Id":3,"Kind":"video","Format":"svg","Name":"Kite Quest","ClickUrl":"https://x.example/k","Duration":15})";

} // namespace

TEST(AdReply, AWellFormedFillIsRead)
{
    AdReply r = decodeAdReply(200, fillReply(GOOD_CREATIVE, R"(,"Test":true)"));
    ASSERT_TRUE(r.fill) << r.reason;
    EXPECT_EQ(r.ad.viewId, "0a1b2c");
    EXPECT_TRUE(r.ad.rewarded);
    EXPECT_TRUE(r.ad.test);
    EXPECT_EQ(r.ad.creative.id, 3);
    EXPECT_EQ(r.ad.creative.kind, "video");
    EXPECT_DOUBLE_EQ(r.ad.creative.duration, 15);
    EXPECT_EQ(r.ad.creative.name, "Kite Quest");
}

TEST(AdReply, EverythingElseIsANoFill)
{
    // The fillReply rows reuse an envelope the first test proves readable, so the refusal must
    // come from the altered creative or extra field: a duration of 0, -1 or 1e9, a negative Id, a
    // "gif" picture, a "Test" that is no boolean. The row with status 500 carries a good body and
    // fails on the status alone. The two banner rows fail on the ViewId's characters and on a
    // "video" creative in a banner.
    const std::pair<int, std::string> cases[] = {
        {200, ""},
        {200, "not json"},
        {200, "[]"},
        {200, R"({"data":[]})"},
        {500, fillReply(GOOD_CREATIVE)},
        {200, R"({"data":{"Fill":"yes"}})"},
        {200, R"({"data":{"Fill":false,"Reason":"no fill"}})"},
        {200, R"({"data":{"Fill":true,"Format":"rewarded","Creative":{}}})"},
        {200, fillReply(R"({"Id":3,"Kind":"video","Format":"svg","Duration":0})")},
        {200, fillReply(R"({"Id":3,"Kind":"video","Format":"svg","Duration":1e9})")},
        {200, fillReply(R"({"Id":3,"Kind":"video","Format":"svg","Duration":-1})")},
        {200, fillReply(R"({"Id":3,"Kind":"video","Format":"gif","Duration":5})")},
        {200, fillReply(R"({"Id":-3,"Kind":"video","Format":"svg","Duration":5})")},
        {200, fillReply(R"({"Id":3,"Kind":"fullscreen","Format":"svg"})")},
        {200, fillReply(R"j({"Id":3,"Kind":"video","Format":"svg","Duration":5,"ClickUrl":"javascript:alert(1)"})j")},
        {200, fillReply(GOOD_CREATIVE, R"(,"Test":"maybe")")},
        {200, R"({"data":{"Fill":true,"ViewId":"../../etc","Format":"banner","Creative":{"Id":1,"Kind":"banner","Format":"svg"}}})"},
        {200, R"({"data":{"Fill":true,"ViewId":"ab","Format":"banner","Creative":{"Id":1,"Kind":"video","Format":"svg","Duration":3}}})"},
        {200, std::string(100, '[') + std::string(100, ']')},
    };
    for (const auto& [status, body] : cases) {
        AdReply r = decodeAdReply(status, body);
        EXPECT_FALSE(r.fill) << body;
        // A refusal must also say why, since the reason is all a caller has to print, as the first
        // test does.
        EXPECT_FALSE(r.reason.empty()) << body;
    }
}

TEST(AdReply, Base64RoundsTheStandardAlphabetAndRefusesTheRest)
{
    EXPECT_EQ(decodeBase64("TWFu"), "Man");
    EXPECT_EQ(decodeBase64("TWE="), "Ma");
    EXPECT_EQ(decodeBase64("TQ=="), "M");
    // Empty input is a success with an empty result, unlike the refused inputs below, which give
    // no value at all.
    EXPECT_EQ(decodeBase64(""), "");
    // In order: a length that is no multiple of four, padding inside a group, three pads (one
    // character holds 6 bits, too few for a byte), padding before the last group, a character
    // outside the alphabet, and leading padding.
    for (const char* bad : {"TWF", "TW=u", "T===", "TWE=TWFu", "TW!u", "=TWF"})
        EXPECT_FALSE(decodeBase64(bad)) << bad;
}

TEST(AdReply, ACreativeMustBeThePictureItWasAnnouncedAs)
{
    // "<svg></svg>" and a PNG signature, in base64.
    const std::string svg = R"({"data":{"Id":3,"Format":"svg","Data":"PHN2Zz48L3N2Zz4="}})";
    // The signature alone is enough here: the decoder is not expected to check that a whole image
    // follows.
    const std::string png = R"({"data":{"Id":3,"Format":"png","Data":"iVBORw0KGgo="}})";
    EXPECT_EQ(decodeCreativeReply(200, svg, 3, "svg"), "<svg></svg>");
    EXPECT_TRUE(decodeCreativeReply(200, png, 3, "png"));
    EXPECT_FALSE(decodeCreativeReply(200, svg, 4, "svg")) << "another creative";
    EXPECT_FALSE(decodeCreativeReply(200, svg, 3, "png")) << "another format";
    // Id and format both agree with what was asked, so only a look at the decoded bytes can refuse
    // this one.
    EXPECT_FALSE(decodeCreativeReply(200, R"({"data":{"Id":3,"Format":"png","Data":"PHN2Zz48L3N2Zz4="}})", 3, "png"))
        << "SVG bytes announced as PNG";
    EXPECT_FALSE(decodeCreativeReply(200, R"({"data":{"Id":3,"Format":"svg","Data":"!!"}})", 3, "svg"));
    EXPECT_FALSE(decodeCreativeReply(404, svg, 3, "svg"));
}

TEST(AdReply, TokensAndCreditsAreReadOnlyFromSuccessfulAnswers)
{
    EXPECT_EQ(decodeRewardToken(200, R"({"data":{"Recorded":true,"RewardToken":"beef"}})"), "beef");
    EXPECT_FALSE(decodeRewardToken(200, R"({"data":{"Recorded":false}})"));
    EXPECT_FALSE(decodeRewardToken(200, R"({"data":{"RewardToken":"not hex"}})"));
    // The token is the same one accepted above; the status 400 alone makes the answer unusable.
    EXPECT_FALSE(decodeRewardToken(400, R"({"data":{"RewardToken":"beef"}})"));
    // The result is the new balance, 1500, not the 500 that was added.
    EXPECT_EQ(decodeRewardCredit(200, R"({"data":{"Amount":500,"Balance":1500}})"), 1500);
    EXPECT_FALSE(decodeRewardCredit(400, R"({"code":400,"error":"InvalidParams"})"));
    EXPECT_FALSE(decodeRewardCredit(200, R"({"data":{"Balance":-5}})"));
    // 99999999999 is above 2147483647, the largest 32-bit int, so it must be refused rather than
    // cut down to a wrong balance.
    EXPECT_FALSE(decodeRewardCredit(200, R"({"data":{"Balance":99999999999}})"));
}
