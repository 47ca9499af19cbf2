// The menu's way to private tables: the private-table window creates a table or opens the
// room-code window, whose join button shows once four characters are typed.
#include "IntroFixture.h"

#include "cards/Constants.h"
#include "config/TableSettings.h"
#include "framework/UIInputField.h"

using namespace mindi;
using namespace mindi::test;

namespace {
// Adds nothing to the fixture; it gives these tests a suite name of their own.
struct PrivateTableMenu : IntroFixture {};
} // namespace

TEST_F(PrivateTableMenu, CreatingATableClearsTheCodeAndOpensTheTableTypeScreen)
{
    knownPlayer("Marta", 1000);
    launch();
    // A code left over from an earlier join, so the last check proves that creating a table
    // empties it.
    TableSettings::current().mJoinRoomCode = "4821";
    controller().ShowPrivateTableWindow();
    run(1.0);
    EXPECT_TRUE(active("Canvas/PrivateTableWindow"));
    tap("Canvas/PrivateTableWindow/Card/CreateButton", 1.5);
    EXPECT_FALSE(active("Canvas/PrivateTableWindow"));
    EXPECT_EQ(screenShown(), "TableTypeScreen");
    EXPECT_EQ(TableSettings::current().mTableType, Constants::PRIVATE_TABLE);
    EXPECT_TRUE(TableSettings::current().mJoinRoomCode.empty());
}

TEST_F(PrivateTableMenu, AFourCharacterCodeJoinsAtOnceWithoutTheTableTypeScreen)
{
    knownPlayer("Marta", 1000);
    launch();
    controller().ShowPrivateTableWindow();
    run(1.0);
    tap("Canvas/PrivateTableWindow/Card/JoinButton", 1.5);
    ASSERT_TRUE(active("Canvas/JoinTableWindow"));
    const std::string join = "Canvas/JoinTableWindow/Card/JoinButton";
    EXPECT_FALSE(active(join));
    controller().joinRoomText->setText("abc", true);
    EXPECT_FALSE(active(join)) << "three characters are not a code";
    // The button is hidden, so the submit is called directly: it has to refuse a short code by
    // itself and not rely on the button being out of reach.
    controller().onJoinRoomSubmit();
    run(0.5);
    EXPECT_EQ(tableLoads, 0);
    controller().joinRoomText->setText("4821", true);
    EXPECT_TRUE(active(join));
    run(1.0);
    tap(join, 0.5);
    run(0.5);
    EXPECT_EQ(TableSettings::current().mTableType, Constants::PRIVATE_TABLE);
    EXPECT_EQ(TableSettings::current().mJoinRoomCode, "4821");
    // Exactly one load: the tap joins once, and the refused submit before it left nothing pending.
    EXPECT_EQ(tableLoads, 1);
}

TEST_F(PrivateTableMenu, JoiningNeedsFiveHundredCoinsAndANetwork)
{
    // One coin below the limit of 500, to pin the boundary.
    knownPlayer("Marta", 499);
    launch();
    controller().ShowJoinTableWindow();
    run(0.8);
    EXPECT_FALSE(active("Canvas/JoinTableWindow"));
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(dialogTitle(), "NOT ENOUGH COINS") << "dialog titles show in capitals";
    EXPECT_EQ(dialogBody(), "You need at least 500 coins to join a private table");
    answerDialog();
    // The player still has 499 coins. The private-table window is asked for this time, not the
    // join window, and the missing network alone is enough to keep it shut.
    setNetwork(false);
    controller().ShowPrivateTableWindow();
    run(0.8);
    EXPECT_FALSE(active("Canvas/PrivateTableWindow"));
    EXPECT_TRUE(dialogShown()) << "the no-network dialog";
}

// A challenge taken up on the menu's panel goes in the way a typed code does, under the same
// conditions; a refused one leaves the menu's settings as they were.
TEST_F(PrivateTableMenu, AChallengeAcceptedOnTheMenusPanelJoinsItsRoomLikeATypedCode)
{
    // `joins` decides the whole expectation below: the table load, the settings written and
    // whether a dialog explains a refusal.
    struct Case {
        const char* what;
        int coins;
        bool network;
        bool joins;
    };
    const Case cases[] = {
        {"joins", 1000, true, true},
        {"too few coins", 499, true, false},
        {"no network", 1000, false, false},
    };
    // The room name carries a prefix, and the part after it is the code: "MindiRoom_4821" has to
    // end up as "4821" in the settings.
    const std::string challenge = R"({"gameMode":201,"roomName":"MindiRoom_4821","senderName":"Bob","senderID":"B2"})";
    const std::string card = "Canvas/GameRequestPanel/Root/Card/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        knownPlayer("Marta", c.coins);
        // The panel has to come up under the same conditions in each case, so the launch happens
        // with a network whatever the case says.
        setNetwork(true);
        launch();
        // The cases share one fixture, so the load count and the table settings go back to known
        // values. OFFLINE and an empty code are also what a refused challenge must leave behind.
        tableLoads = 0;
        TableSettings::current().mTableType = Constants::OFFLINE;
        TableSettings::current().mJoinRoomCode.clear();
        // Sounds pile up over the launches, so only the growth since this point is compared.
        const auto soundsBefore = effects().size();
        Game::state().onGameRequestEvent.raise(challenge);
        run(0.6);
        ASSERT_TRUE(active(card + "Message"));
        EXPECT_EQ(text(card + "Message"), "Bob " + Game::GetLocTxt(LKeys::SENTGAMECHALLENGE));
        const auto sounds = effects();
        ASSERT_EQ(sounds.size(), soundsBefore + 1);
        EXPECT_EQ(sounds.back(), "ButtonTap") << "the panel comes in with a tap's sound";
        // The network goes after the panel has come in, so it is the accept that meets the missing
        // connection, not the arrival of the challenge.
        setNetwork(c.network);
        tap(card + "AcceptButton", 0.8);
        EXPECT_FALSE(active(card + "Message"));
        EXPECT_EQ(tableLoads, c.joins ? 1 : 0);
        EXPECT_EQ(TableSettings::current().mTableType, c.joins ? Constants::PRIVATE_TABLE : Constants::OFFLINE);
        EXPECT_EQ(TableSettings::current().mJoinRoomCode, c.joins ? "4821" : "");
        // A refusal shows a dialog and a join shows none; answering it clears the screen for the
        // next case.
        EXPECT_EQ(dialogShown(), !c.joins);
        if (dialogShown())
            answerDialog();
    }
}
