/*
 * Checks the small helpers of ExtensionUtils, mostly with tables of input and expected output that
 * also serve as their specification. The shuffle tests depend on a shared random generator and
 * therefore seed it before each draw they want to repeat. The last tests need a device, because
 * they work on nodes, colours and timers.
 */
#include "FrameworkFixture.h"

#include "framework/ExtensionUtils.h"

#include <map>
#include <numeric>

using namespace mindi;
using namespace mindi::test;

// Digits are cut off, not rounded, and towards zero: 2.999 at one place gives 2.9, and -1.55 gives
// -1.5, not -1.6.
TEST(FrameworkExtensionUtils, TruncateDecimal)
{
    struct Case {
        float value;
        int places;
        float expected;
    };
    const Case cases[] = {
        {3.14159f, 2, 3.14f}, {2.999f, 1, 2.9f},  {-1.55f, 1, -1.5f},
        {7.0f, 3, 7.0f},      {0.129f, 2, 0.12f}, {12.5f, 0, 12.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ExtensionUtils::TruncateDecimal(c.value, c.places), c.expected) << c.value << " " << c.places;
}

// The limit counts characters, not bytes. "Zoë" takes four bytes in UTF-8 but still fits a limit
// of three.
TEST(FrameworkExtensionUtils, Truncate)
{
    struct Case {
        const char* text;
        int max;
        const char* expected;
    };
    const Case cases[] = {
        {"Alexandra", 7, "Alexand"}, {"Asha", 7, "Asha"}, {"", 3, ""},
        {"Ravi", 4, "Ravi"},         {"Ravi", 0, ""},     {"Zoë Müller", 3, "Zoë"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionUtils::Truncate(c.text, c.max), c.expected) << c.text;
}

// A space goes before each capital except at the start or after an existing space, so spaced text
// stays unchanged and "ABC" becomes "A B C".
TEST(FrameworkExtensionUtils, AddSpacesForCamelCase)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"MainMenuScreen", "Main Menu Screen"},
        {"already Spaced", "already Spaced"},
        {"Already Spaced Out", "Already Spaced Out"},
        {"ABC", "A B C"},
        {"lowerThenUpper", "lower Then Upper"},
        {"X", "X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionUtils::AddSpacesForCamelCase(c.text), c.expected) << c.text;
}

// A scheme is required and must start with a letter; a plus sign may follow, an underscore may
// not. Something must come after the scheme, blanks are refused, and slashes are optional, as with
// mailto.
TEST(FrameworkExtensionUtils, IsValidURL)
{
    struct Case {
        const char* url;
        bool valid;
    };
    const Case cases[] = {
        {"", false},
        {"https://play.google.com/store/apps/dev?id=42", true},
        {"http://example.com", true},
        {"mailto:someone@example.com", true},
        {"market://details?id=com.example.game", true},
        {"svn+ssh://host/repo", true},
        {"file:///tmp/x", true},
        {"example.com", false},
        {"/relative/path", false},
        {"://missing-scheme", false},
        {"1http://digit-first", false},
        {"ht tp://blank.com", false},
        {"http://with space.com", false},
        {"http:", false},
        {"http://", false},
        {"ex_ample:thing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionUtils::IsValidURL(c.url), c.valid) << c.url;
}

// ß stays because it has no common single capital, and ÷ stays although it sits among the accented
// lowercase letters in Latin-1. œ lies outside that block and needs its own handling.
TEST(FrameworkExtensionUtils, ToUpperCoversAccentedLetters)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"règles du jeu", "RÈGLES DU JEU"},
        {"schließen", "SCHLIEßEN"},
        {"ñandú ç ÷ 3", "ÑANDÚ Ç ÷ 3"},
        {"œuvre", "ŒUVRE"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionUtils::toUpper(c.text), c.expected) << c.text;
}

TEST(FrameworkExtensionUtils, ShuffleIsAPermutationReplayedBySeed)
{
    std::vector<int> base(52);
    std::iota(base.begin(), base.end(), 0);
    auto shuffled = [&](std::uint32_t seed) {
        // Seeding on every call makes the result depend on the seed alone, so seed 7 gives the
        // same order twice.
        ExtensionUtils::seedRandom(seed);
        auto v = base;
        ExtensionUtils::Shuffle(v);
        return v;
    };
    auto a = shuffled(7);
    EXPECT_EQ(shuffled(7), a);
    EXPECT_NE(shuffled(8), a);
    EXPECT_NE(a, base);
    auto sorted = a;
    // Sorting must give back 0 to 51, which proves that no entry was lost or doubled.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, base);

    std::vector<int> one{5}, none;
    ExtensionUtils::Shuffle(one);
    // Lists of zero or one entry need no swap and must not cause an out-of-range access.
    ExtensionUtils::Shuffle(none);
    EXPECT_EQ(one, std::vector<int>{5});
}

TEST(FrameworkExtensionUtils, ShuffleFollowsTheCountdownSwaps)
{
    // For n = count .. 2: k = draw in [0, n), swap k and n - 1; replay the draws by hand.
    ExtensionUtils::seedRandom(99);
    std::vector<int> expected{0, 1, 2, 3, 4};
    // Five entries take four draws, for n = 5, 4, 3 and 2. Changing the number or order of draws
    // in Shuffle would break replays by seed and fail here.
    for (int n = 5; n > 1; --n)
        std::swap(expected[static_cast<std::size_t>(ExtensionUtils::randomIndex(n))],
                  expected[static_cast<std::size_t>(n - 1)]);
    ExtensionUtils::seedRandom(99);
    std::vector<int> v{0, 1, 2, 3, 4};
    ExtensionUtils::Shuffle(v);
    EXPECT_EQ(v, expected);
}

TEST(FrameworkExtensionUtils, ForEachVisitsEveryEntry)
{
    // A std::map is walked in key order, which makes the joined keys predictable.
    std::map<std::string, int> scores{{"a", 1}, {"b", 2}};
    int sum = 0;
    std::string keys;
    ExtensionUtils::ForEach(scores, [&](const std::string& k, int v) {
        keys += k;
        sum += v;
    });
    EXPECT_EQ(keys, "ab");
    EXPECT_EQ(sum, 3);
}

TEST(FrameworkExtensionUtils, SetTransparencyKeepsTheColour)
{
    AppContext device{AppOptions::manual()};
    Node& n = device.world().addChild("n");
    auto& s = n.add<Sprite>();
    s.setColor(Color::rgb(10, 20, 30));
    // Only alpha changes. The null call further down must simply return.
    ExtensionUtils::SetTransparency(&s, 0.25f);
    EXPECT_EQ(s.color(), Color::rgb(10, 20, 30).withAlpha(0.25f));
    ExtensionUtils::SetTransparency(nullptr, 0.5f);
}

struct FrameworkInvokeDelayed : FrameworkFixture {};

TEST_F(FrameworkInvokeDelayed, InvokeDelayedRunsUnlessTheOwnerIsGone)
{
    Node& kept = ctx.world().addChild("kept");
    Node& gone = ctx.world().addChild("gone");
    int ran = 0;
    // Both actions are due at 0.5 s. One owner is destroyed at 0.2 s, nothing has run at 0.4 s,
    // and by 0.6 s the sum is 1; with both run it would be 11.
    ExtensionUtils::InvokeDelayed(
        kept, [&] { ran += 1; }, 0.5);
    ExtensionUtils::InvokeDelayed(
        gone, [&] { ran += 10; }, 0.5);
    run(0.2);
    gone.destroy();
    run(0.2);
    EXPECT_EQ(ran, 0);
    run(0.2);
    EXPECT_EQ(ran, 1);
}
