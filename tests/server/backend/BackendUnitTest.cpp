// The pieces of the account service that need no process: tickets, ranks, weeks.
#include "Clock.h"
#include "RankIndex.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <random>

#include <unistd.h>

namespace mindi::backend {
namespace {

// Checks ticket signing, key files, week numbering and leaderboard order by calling the classes
// directly. Times go in as plain numbers, so expiry and week boundaries are tested to the second
// without waiting. keyOf fills a key with one repeated byte, which gives tests keys that differ by
// construction and a value to compare parsed keys with. The board tests end by comparing
// incremental updates with a plain sort of the same data.
TicketSigner::Key keyOf(unsigned char b)
{
    TicketSigner::Key k{};
    k.fill(b);
    return k;
}

TEST(Ticket, VerifiesOnlyWhatItsKeySignedAndOnlyUntilExpiry)
{
    // Both signers share the code and differ only in key. The expiry itself is already too late:
    // with expiry 1000, time 999 passes and 1000 is Expired.
    TicketSigner signer(keyOf(7)), other(keyOf(8));
    std::string t = signer.issue(TicketClaims{42, "ABCDEF0123456789", 1000});
    auto ok = signer.verify(t, 999);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->seq, 42);
    EXPECT_EQ(ok->playFabId, "ABCDEF0123456789");
    EXPECT_EQ(signer.verify(t, 1000).error(), TicketProblem::Expired);
    EXPECT_EQ(other.verify(t, 999).error(), TicketProblem::BadSignature);
    std::string tampered = t;
    // The text keeps its shape and only a digit changes, so nothing but the signature can reveal
    // it.
    tampered[2] = '3'; // seq 42 -> 32
    EXPECT_EQ(signer.verify(tampered, 999).error(), TicketProblem::BadSignature);
    // Time 0 lies far before the expiry, so each refusal here is due to the form or the signature.
    for (std::string bad : {std::string(), std::string("."), std::string("1.2.3.4"), t.substr(0, t.size() - 2)})
        EXPECT_FALSE(signer.verify(bad, 0)) << bad;
}

TEST(Ticket, KeyFileIsMadeOnceAndReadBack)
{
    char tmpl[] = "/tmp/mindi-key-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/key";
    auto first = TicketSigner::loadOrCreateKey(path);
    auto second = TicketSigner::loadOrCreateKey(path);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_NE(*first, keyOf(0));
    std::remove(path.c_str());
    rmdir(tmpl);
}

TEST(Ticket, AServiceThatOnlyChecksReadsTheKeyAndNeverMakesOne)
{
    char tmpl[] = "/tmp/mindi-key-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/key";
    // This must run before loadOrCreateKey, while the path does not exist yet.
    EXPECT_FALSE(TicketSigner::loadKey(path));
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "a reader made the key file";
    auto made = TicketSigner::loadOrCreateKey(path);
    auto read = TicketSigner::loadKey(path);
    ASSERT_TRUE(made && read);
    EXPECT_EQ(*made, *read);
    std::remove(path.c_str());
    rmdir(tmpl);

    // 64 hex digits make 32 bytes, and each pair "aa" gives 0xaa, hence keyOf(0xaa) below.
    // Surrounding whitespace is accepted; 63 or 65 digits are not. The "g" case has the right
    // length, so only its digit is wrong.
    const std::string hex(64, 'a');
    struct Case {
        std::string text;
        bool ok;
    };
    const std::vector<Case> cases = {
        {hex, true},
        {hex + "\n", true},
        {" " + hex + "\r\n", true},
        {hex.substr(1), false},
        {hex + "a", false},
        {"g" + hex.substr(1), false},
        {"", false},
    };
    for (const Case& c : cases) {
        auto key = TicketSigner::parseKey(c.text);
        EXPECT_EQ(static_cast<bool>(key), c.ok) << '"' << c.text << '"';
        if (key) {
            EXPECT_EQ(*key, keyOf(0xaa));
        }
    }
}

TEST(Week, VersionsChangeAtMondayMidnightUtc)
{
    const int64_t monday = 1799020800; // 2027-01-04 00:00 UTC
    EXPECT_EQ(weekVersion(monday) - weekVersion(monday - 1), 1);
    EXPECT_EQ(weekVersion(monday + WEEK_SECONDS - 1), weekVersion(monday));
    EXPECT_EQ(weekStart(weekVersion(monday + 3 * 86400)), monday);
    EXPECT_EQ(weekVersion(FIRST_MONDAY), 0);
    // Weeks before the first round down; plain integer division would give 0 here.
    EXPECT_EQ(weekVersion(FIRST_MONDAY - 1), -1);
}

TEST(RankBoard, PositionsFollowValuesThenAccountOrder)
{
    RankBoard b;
    // Pairs are seq and value. Accounts 1 and 3 tie at 5, so the lower seq comes first.
    b.load({{1, 5}, {2, 9}, {3, 5}, {4, 0}});
    EXPECT_EQ(b.positionOf(2), 0);
    EXPECT_EQ(b.positionOf(1), 1);
    EXPECT_EQ(b.positionOf(3), 2);
    EXPECT_EQ(b.positionOf(4), 3);
    // Moving account 4 from last to first pushes account 3 from position 2 to 3.
    b.set(4, 10);
    EXPECT_EQ(b.positionOf(4), 0);
    EXPECT_EQ(b.positionOf(3), 3);
    auto top = b.range(1, 2);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].seq, 2);
    EXPECT_EQ(top[1].position, 2);
    EXPECT_TRUE(b.range(4, 10).empty());
}

TEST(RankBoard, AroundKeepsThePlayerInsideTheWindow)
{
    RankBoard b;
    std::vector<RankedValue> v;
    for (int64_t i = 1; i <= 20; ++i)
        v.push_back({i, 100 - i}); // seq i at position i-1
    b.load(v);
    // The window starts (count - 1) / 2 rows before the player and is then shifted to fit the
    // board. Seq 10 is at position 9: count 5 starts at 7, count 4 at 8. Seq 99 has no value and
    // takes position 20, so three rows start at 18.
    struct Case {
        int64_t seq, count, firstPos;
        size_t size;
    } cases[] = {{1, 5, 0, 5}, {10, 5, 7, 5}, {10, 4, 8, 4}, {20, 5, 15, 5}, {10, 100, 0, 20}, {99, 3, 18, 3}};
    for (const Case& c : cases) {
        bool listed = false;
        auto rows = b.around(c.seq, c.count, listed);
        ASSERT_EQ(rows.size(), c.size) << c.seq;
        EXPECT_EQ(rows[0].position, c.firstPos) << c.seq;
        bool found = false;
        for (auto& r : rows)
            found |= r.seq == c.seq;
        EXPECT_TRUE(found) << c.seq; // a player without a value is shown last with 0
        EXPECT_EQ(listed, c.seq != 99);
    }
}

TEST(RankBoard, AgreesWithAFullSortAfterRandomUpdates)
{
    // The fixed seed repeats the same run; 50 values over 300 accounts force many ties.
    std::mt19937 rng(20261224);
    RankBoard b;
    std::map<int64_t, int64_t> truth;
    for (int step = 0; step < 5000; ++step) {
        int64_t seq = rng() % 300, value = rng() % 50;
        truth[seq] = value;
        b.set(seq, value);
    }
    // Negated values make an ascending sort put high values first and, among equals, low seq
    // first.
    std::vector<std::pair<int64_t, int64_t>> sorted;
    for (auto [s, v] : truth)
        sorted.push_back({-v, s});
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(b.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(b.positionOf(sorted[i].second), static_cast<int64_t>(i));
}

} // namespace
} // namespace mindi::backend
