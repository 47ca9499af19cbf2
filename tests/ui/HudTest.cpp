/*
 * Drives the loaded HUD from outside and reads back what it shows or reports: the coin label, the
 * room label and the steps towards the level achievements. Each fixture loads the HUD in SetUp,
 * and the tests then change the profile or raise a relay event. The coin tests depend on the
 * manual clock, because the count is checked at moments before, during and after it runs.
 */
#include "HudFixture.h"

#include "account/PlayerProfile.h"

#include <cstdlib>

using namespace mindi;
using namespace mindi::test;

namespace {

struct HudCoins : HudFixture {
    void SetUp() override
    {
        // The balance is in place before the HUD loads and settles, so a test starts from a label
        // at rest on 1000.
        PlayerPreference::setCoins(1000);
        loadHud();
    }
    std::string shown() { return node("Canvas/GameplayScreen/CoinsLabel").get<Label>()->text(); }
};

TEST_F(HudCoins, ABalanceChangeCountsUpToTheNewBalanceInWholeCoins)
{
    PlayerProfile::AddCoins(250);
    // Two frames of 1/32 s, still inside the 0.1 s delay, so the label must keep the old balance.
    run(0.0625);
    EXPECT_EQ(shown(), "1000");
    std::vector<int> seen;
    // The count starts 0.1 s after the change and runs for 1 s.
    for (int i = 0; i < 36; ++i) {
        // 36 frames are 1.125 s. With the 0.0625 s already run this reaches 1.1875 s, past the end
        // of the count at 1.1 s.
        step();
        const std::string text = shown();
        // Checked before atoi, which would stop quietly at a decimal point and hide a fraction.
        ASSERT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
        seen.push_back(std::atoi(text.c_str()));
    }
    EXPECT_EQ(seen.back(), 1250);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]);
    // Cubic ease-out: most of the way there by half time.
    EXPECT_GT(seen[18], 1200);
    // Sample 18 is taken 0.0625 + 19/32, about 0.656 s after the change, so about 0.556 into the
    // count. 1 - 0.444^3 is about 0.91, which puts the label near 1228.
    EXPECT_LT(seen[18], 1250);
}

TEST_F(HudCoins, ALaterChangeTakesOverFromTheRunningOne)
{
    PlayerProfile::AddCoins(500);
    run(0.5);
    // The first count is still on its way to 1500 here. If it went on beside the new one, the
    // label could end on the wrong balance; the 1.5 s that follow outlast both.
    PlayerProfile::SubtractCoins(100);
    run(1.5);
    EXPECT_EQ(shown(), "1400");
}

struct HudRoomLabel : HudFixture {
    RecordingRelay relay;
    void SetUp() override
    {
        loadHud();
        HudServices::current().relay = &relay;
    }
    std::string shown() { return node("Canvas/GameplayScreen/RoomLabel").get<Label>()->text(); }
};

TEST_F(HudRoomLabel, ShowsTheTableKindTheRoomAndItsPlayersOnEachPingReport)
{
    struct Case {
        int tableType;
        bool inRoom;
        std::string room;
        int players;
        std::string expected;
    };
    // The table kind picks the prefix, and the room name loses everything up to its first
    // underscore: "pvt_4821_x" leaves "4821_x", while "ROOM" has none and stays whole. Outside a
    // room only the prefix is left.
    const Case cases[] = {
        {Constants::MULTIPLAYER, true, "mindi_ABCD", 3, "MP:ABCD, 3"},
        {Constants::PRIVATE_TABLE, true, "pvt_4821_x", 4, "PVT:4821_x, 4"},
        {Constants::PRIVATE_TABLE, false, "pvt_4821", 4, "PVT:"},
        {Constants::FAKE_MULTIPLAYER, true, "ROOM", 2, "PVT:ROOM, 2"},
    };
    for (const Case& c : cases) {
        TableSettings::current().mTableType = c.tableType;
        relay.inRoom = c.inRoom;
        relay.roomName = c.room;
        relay.players = c.players;
        // The label is refreshed by this event, so the relay's fields must be set before it. The
        // ping value itself does not appear in the text.
        RelayEvents::current().onPhotonPingBroadcastEvent.raise(87);
        EXPECT_EQ(shown(), c.expected);
    }
}

struct HudExperience : HudFixture {
    RecordingAchievements achievements;
    void SetUp() override
    {
        loadHud();
        PlayerProfile::connectAchievements(&achievements);
    }
};

TEST_F(HudExperience, ALevelUpCountsTowardsTheLevelAchievements)
{
    // The experience achievements come through the same hook; only the level ones count here.
    auto levelSteps = [this] {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& step : achievements.steps)
            if (step.first.rfind("completelevel", 0) == 0)
                out.push_back(step);
        return out;
    };
    // Level 1 starts at 50 points, level 2 at 50 + 75.
    PlayerProfile::setPlayerXP(60);
    // Drops whatever the set-up to 60 points reported, so that only the next update is judged.
    achievements.steps.clear();
    // 60 + 70 = 130 passes the 125 points of level 2. That one level-up adds one step to each of
    // the three level achievements.
    PlayerProfile::UpdatePlayerXP(70, true);
    EXPECT_EQ(levelSteps(), (std::vector<std::pair<std::string, int>>{
                                {"completelevel2", 1}, {"completelevel5", 1}, {"completelevel10", 1}}));
    achievements.steps.clear();
    // 135 points are still level 2, so no level step may come.
    PlayerProfile::UpdatePlayerXP(5, true);
    EXPECT_TRUE(levelSteps().empty());
}

} // namespace
