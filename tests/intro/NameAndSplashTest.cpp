/*
 * Runs two pure decisions against tables of cases, with no scene or device behind them. The first
 * turns a typed guest name into a cleaned name and a verdict. The second picks what follows the
 * splash from the game mode, the network, the login and what the device knows, and says whether
 * the backend's set-up is awaited.
 */
#include "ui/intro/GuestName.h"
#include "ui/intro/SplashDecision.h"

#include <gtest/gtest.h>

#include <string>

using namespace mindi;

// The cleaned name comes back with a refusal too, so each case checks both: " a!b " is TooShort
// and still yields "ab".
TEST(NameCleaningTest, CleansAndChecksTypedNames)
{
    struct Case {
        const char* typed;
        NameVerdict verdict;
        const char* name;
    };
    // Runs of white space shrink to one blank before the cut at 16: "Bartholomew", one blank and
    // "Maxi" make 11 + 1 + 4. The blocked words are looked for before and after that cut, as the
    // last two rows show. Some literals are split after a hex escape because the next letter, an a
    // or a B, is itself a hex digit and would be read into the escape.
    const Case cases[] = {
        {"", NameVerdict::Empty, ""},
        {"     ", NameVerdict::Empty, ""},
        {"\t \n", NameVerdict::Empty, ""},
        {"!!??", NameVerdict::Empty, ""},
        {"\xc3\xa9\xc3\xa8\xe6\x97\xa5", NameVerdict::Empty, ""}, // only letters outside ASCII
        {"Al", NameVerdict::TooShort, "Al"},
        {"ab", NameVerdict::TooShort, "ab"},
        {" a!b ", NameVerdict::TooShort, "ab"},
        {"\xc3\xa9 a \xc3\xa9", NameVerdict::TooShort, "a"},
        {"Al!ex", NameVerdict::Accepted, "Alex"},
        {"Abc", NameVerdict::Accepted, "Abc"},
        {" Ana  Mar\xc3\xad"
         "a!! ",
         NameVerdict::Accepted, "Ana Mara"},
        {"Ana\tBob", NameVerdict::Accepted, "Ana Bob"},
        {"Ana\xc2\xa0"
         "Bob",
         NameVerdict::Accepted, "Ana Bob"}, // a no-break space is white space
        {"!! Bob", NameVerdict::Accepted, "Bob"},
        {"Ana ! Bob", NameVerdict::Accepted, "Ana Bob"},
        {"tithe", NameVerdict::Accepted, "tithe"},
        {"Classy", NameVerdict::Accepted, "Classy"},
        {"Bloody", NameVerdict::BlockedWord, "Bloody"},
        {"Mr Hell", NameVerdict::BlockedWord, "Mr Hell"},
        {"h.e.l.l", NameVerdict::BlockedWord, "hell"},
        {"Christopher Alexander", NameVerdict::Accepted, "Christopher Alex"},
        {"Bartholomew      Maximilian", NameVerdict::Accepted, "Bartholomew Maxi"},
        {"ABCDEFGHIJKLMNO PQRSTU", NameVerdict::Accepted, "ABCDEFGHIJKLMNO"},  // no blank left at the cut
        {"aaaaaaaaaaa hello", NameVerdict::BlockedWord, "aaaaaaaaaaa hell"},   // the cut makes a blocked word
        {"aaaaaaaaaaaaaa damn", NameVerdict::BlockedWord, "aaaaaaaaaaaaaa d"}, // the cut hides one
    };
    for (const Case& c : cases) {
        const NameCheck check = checkGuestName(c.typed);
        EXPECT_EQ(check.verdict, c.verdict) << "'" << c.typed << "'";
        EXPECT_EQ(check.name, c.name) << "'" << c.typed << "'";
        // The length is in bytes, which equals characters here because letters outside ASCII are
        // dropped.
        EXPECT_LE(check.name.size(), static_cast<std::size_t>(MAX_NAME_LENGTH));
    }
}

TEST(SplashDecisionTest, EveryRowOfTheTable)
{
    using O = SplashOutcome;
    struct Case {
        GameMode mode;
        bool network, loggedIn, known;
        O outcome;
        bool awaitsSetup;
    };
    // Offline, `known` settles the outcome and the other two facts change nothing. Online with a
    // network, a login goes before `known`, and the set-up is awaited in each of those rows.
    // Online without a network, a known player still reaches the menu while an unknown one is
    // turned away, even if logged in.
    const Case cases[] = {
        // The offline title decides on the device alone.
        {GameMode::Offline, true, false, false, O::OpenGuestLoginWindow, false},
        {GameMode::Offline, false, false, false, O::OpenGuestLoginWindow, false},
        {GameMode::Offline, true, true, false, O::OpenGuestLoginWindow, false},
        {GameMode::Offline, true, false, true, O::ContinueToMainMenu, false},
        {GameMode::Offline, false, false, true, O::ContinueToMainMenu, false},
        {GameMode::Offline, false, true, true, O::ContinueToMainMenu, false},
        // The online title.
        {GameMode::Online, true, true, false, O::ContinueToMainMenu, true},
        {GameMode::Online, true, true, true, O::ContinueToMainMenu, true},
        {GameMode::Online, true, false, true, O::LoginFromSplash, true},
        {GameMode::Online, true, false, false, O::OpenLoginScreen, true},
        {GameMode::Online, false, false, false, O::NoNetworkQuit, false},
        {GameMode::Online, false, true, false, O::NoNetworkQuit, false},
        {GameMode::Online, false, false, true, O::ContinueToMainMenu, false},
    };
    for (const Case& c : cases) {
        // The fifth fact, the lost saved game, is left out here and so takes its default; the next
        // test sets it.
        SplashFacts f{c.mode, c.network, c.loggedIn, c.known};
        EXPECT_EQ(decideSplash(f), c.outcome)
            << gameModeName(c.mode) << " network=" << c.network << " loggedIn=" << c.loggedIn << " known=" << c.known
            << " gave " << splashOutcomeName(decideSplash(f));
        EXPECT_EQ(awaitsBackendSetup(f), c.awaitsSetup);
    }
}

// A lost saved game makes an unknown device of a known account: with a network the online
// title logs in from the splash so the account's data comes back; without one, and in the
// offline title, it is the new player it looks like.
TEST(SplashDecisionTest, ALostSavedGameLogsInFromTheSplashOnlyWhereAnAccountCanAnswer)
{
    using O = SplashOutcome;
    struct Case {
        GameMode mode;
        bool network;
        O outcome;
    };
    const Case cases[] = {
        {GameMode::Online, true, O::LoginFromSplash},
        {GameMode::Online, false, O::NoNetworkQuit},
        {GameMode::Offline, true, O::OpenGuestLoginWindow},
    };
    for (const Case& c : cases) {
        // Neither logged in nor known, with the saved game lost. Online with a network this gives
        // LoginFromSplash, where the same facts without the loss give OpenLoginScreen in the table
        // above.
        SplashFacts f{c.mode, c.network, false, false, true};
        EXPECT_EQ(decideSplash(f), c.outcome) << gameModeName(c.mode) << " network=" << c.network;
    }
}
