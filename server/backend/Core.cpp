/*
 * Carries out the account operations by combining the store, the rank index, the ticket signer and
 * the clock. A login issues a ticket, authenticate turns a ticket back into claims, and the
 * player's own operations then work on the account number in those claims. Store failures leave as
 * ApiError values, mostly through storeError. Score changes go to the store first and then to the
 * rank index, from which the leaderboards are read. Two kinds of lock guard shared state: one for
 * the title data copy, and a set for statistic writes.
 */
#include "Core.h"

#include <algorithm>
#include <set>

namespace mindi::backend {

// Gives the general meaning of each store error. BalanceLimit is worded for currency here, so an
// operation where it means something else must catch it before calling this, as addFriend does.
ApiError storeError(StoreError e)
{
    switch (e) {
    case StoreError::NotFound: return ApiError{ErrorCode::AccountNotFound, "User not found", {}, 0};
    case StoreError::InsufficientFunds:
        return ApiError{ErrorCode::InsufficientFunds, "Insufficient funds: the balance cannot go below zero", {}, 0};
    case StoreError::BalanceLimit: return invalidParam("Amount", "the balance would pass its maximum");
    case StoreError::Conflict:
        return ApiError{ErrorCode::UsersAlreadyFriends, "The players are already friends", {}, 0};
    case StoreError::Unavailable: break;
    }
    return unavailable();
}

CoreResult<TicketClaims> Core::authenticate(const std::string& ticket) const
{
    // A missing ticket gets its own message and never reaches the signer.
    if (ticket.empty())
        return fail(notAuthenticated("This call needs a session ticket in X-Authorization"));
    auto claims = mSigner.verify(ticket, mClock.now());
    if (!claims) {
        switch (claims.error()) {
        case TicketProblem::Expired: return fail(notAuthenticated("The session ticket has expired"));
        // A bad signature and a malformed ticket share one answer; only expiry is told apart, so a
        // client can know that a new login is what it needs.
        case TicketProblem::BadSignature:
        case TicketProblem::Malformed: break;
        }
        return fail(notAuthenticated("The session ticket is not valid"));
    }
    return *claims;
}

bool Core::weekly(const std::string& name) const
{
    return std::find(mSettings.weeklyStatistics.begin(), mSettings.weeklyStatistics.end(), name) !=
           mSettings.weeklyStatistics.end();
}

bool Core::knownStatistic(const std::string& name) const
{
    return std::find(mSettings.statistics.begin(), mSettings.statistics.end(), name) != mSettings.statistics.end();
}

// Statistics that never restart stay at version 0 for good. A weekly one takes the week number: at
// 1000000 seconds, (1000000 - 345600) / 604800 gives version 1.
int64_t Core::currentVersion(const std::string& name) const { return weekly(name) ? weekVersion(mClock.now()) : 0; }

// Pairs each configured statistic with the version that counts now, so a weekly score from an
// earlier week is not asked for.
std::vector<StatKey> Core::currentStatistics() const
{
    std::vector<StatKey> out;
    for (const std::string& s : mSettings.statistics)
        out.push_back(StatKey{s, currentVersion(s)});
    return out;
}

CoreResult<std::map<std::string, std::string>> Core::cachedTitleData()
{
    // Title data changes rarely and from the admin command line in another process, so a copy
    // at most a second old serves every login without a database read.
    std::lock_guard lock(mTitleMutex);
    auto now = std::chrono::steady_clock::now();
    // The loaded flag forces the first read, since a default time point says nothing about age on
    // a steady clock. The mutex stays held during the read, so callers arriving meanwhile wait and
    // then share the fresh copy instead of each querying the store.
    if (!mTitleLoaded || now - mTitleRead > std::chrono::seconds(1)) {
        auto fresh = mStore.titleData();
        // A failed read leaves the old copy and its time untouched: this caller gets the error,
        // and the next one tries the store again.
        if (!fresh)
            return fail(storeError(fresh.error()));
        mTitleData = std::move(*fresh);
        mTitleRead = now;
        mTitleLoaded = true;
    }
    // Returned by value while the lock is held, so a caller's map cannot change under it at the
    // next refresh.
    return mTitleData;
}

// Asks for the same statistics as login does, so a found entry can stand in for login's own read.
std::vector<std::optional<LoginData>> Core::findLogins(const std::vector<std::string>& customIds)
{
    return mStore.findLogins(customIds, currentStatistics());
}

CoreResult<LoginOutcome> Core::login(const std::string& titleId, const std::string& customId, bool create,
                                     LoginData* known)
{
    if (!mSettings.titleId.empty() && titleId != mSettings.titleId)
        return fail(invalidParam("TitleId", "unknown title"));
    NewAccountTerms terms{mSettings.currency, mSettings.initialDeposit};
    // A known account is moved from, so the caller must not use its LoginData afterwards. On this
    // path the store's login is not called, and create and the new account terms have no effect.
    auto data = known ? StoreResult<LoginData>(std::move(*known))
                      : mStore.login(customId, create, terms, mClock.now(), currentStatistics());
    if (!data) {
        if (data.error() == StoreError::NotFound)
            return fail(ApiError{ErrorCode::AccountNotFound, "User not found", {}, 0});
        return fail(storeError(data.error()));
    }
    auto title = cachedTitleData();
    if (!title)
        return fail(title.error());
    LoginOutcome out;
    out.data = std::move(*data);
    out.titleData = std::move(*title);
    // The expiry is an absolute time fixed at login. authenticate hands the same clock's time to
    // the signer, so setting the clock by hand moves issue and expiry checks together.
    TicketClaims claims{out.data.account.seq, out.data.account.playFabId, mClock.now() + mSettings.ticketLifetime};
    out.ticket = mSigner.issue(claims);
    return out;
}

// The account comes from the ticket's claims and not from a request field, so a caller can rename
// only its own account. The avatar and data updates below follow the same rule.
CoreResult<Unit> Core::setDisplayName(const TicketClaims& who, const std::string& name)
{
    auto r = mStore.setDisplayName(who.seq, name);
    if (!r)
        return fail(storeError(r.error()));
    return Unit{};
}

CoreResult<Unit> Core::setAvatarUrl(const TicketClaims& who, const std::string& url)
{
    auto r = mStore.setAvatarUrl(who.seq, url);
    if (!r)
        return fail(storeError(r.error()));
    return Unit{};
}

CoreResult<int64_t> Core::updateUserData(const TicketClaims& who, const std::vector<DataChange>& changes, Permission p)
{
    auto r = mStore.updateUserData(who.seq, changes, p, mClock.now());
    if (!r)
        return fail(storeError(r.error()));
    return *r;
}

CoreResult<std::pair<std::string, UserData>> Core::userData(const TicketClaims& who,
                                                            const std::optional<std::string>& playFabId,
                                                            const std::vector<std::string>& keys)
{
    int64_t seq = who.seq;
    std::string id = who.playFabId;
    bool own = true;
    // Naming one's own id counts as naming none: both keep the claims' account and need no lookup.
    // Only a different id is resolved through the store and marked as not own.
    if (playFabId && *playFabId != who.playFabId) {
        auto other = mStore.accountByPlayFabId(*playFabId);
        if (!other)
            return fail(storeError(other.error()));
        seq = other->seq;
        id = other->playFabId;
        own = false;
    }
    // The last argument limits the read to public records, and is true just when the data belongs
    // to another player.
    auto data = mStore.userData(seq, keys, !own);
    if (!data)
        return fail(storeError(data.error()));
    return std::make_pair(id, std::move(*data));
}

CoreResult<int64_t> Core::changeCurrency(const TicketClaims& who, const std::string& code, int64_t amount,
                                         bool subtract)
{
    if (code != mSettings.currency)
        return fail(invalidParam("VirtualCurrency", "unknown virtual currency"));
    // The store takes one signed change, so subtracting 30 becomes -30 and both directions share a
    // path. The limits come back as errors: InsufficientFunds below zero, BalanceLimit above
    // maxBalance.
    int64_t delta = subtract ? -amount : amount;
    auto r = mStore.changeCurrency(who.seq, code, delta, mSettings.maxBalance,
                                   subtract ? "SubtractUserVirtualCurrency" : "AddUserVirtualCurrency", mClock.now());
    if (!r)
        return fail(storeError(r.error()));
    return *r;
}

// Checks the whole list before writing, so one unknown name or old version refuses the request
// with nothing changed. A client may leave the version out; if it gives one, it must be the
// current one.
CoreResult<Unit> Core::updateStatistics(const TicketClaims& who, const std::vector<StatUpdate>& updates)
{
    std::vector<StatValue> deltas;
    for (const StatUpdate& u : updates) {
        if (!knownStatistic(u.name))
            return fail(invalidParam("Statistics", "unknown statistic " + u.name));
        int64_t current = currentVersion(u.name);
        if (u.version && *u.version != current)
            return fail(invalidParam("Statistics", "only the current version of " + u.name + " can be changed"));
        deltas.push_back(StatValue{u.name, current, u.value});
    }
    // Held across both the store write and the index update. Without it, two updates of one player
    // could reach the index in the opposite order and leave the older value there. Players share
    // 64 locks by remainder: accounts 2 and 130 both use lock 2, which costs some waiting but no
    // correctness.
    std::lock_guard lock(mStatLocks[static_cast<size_t>(who.seq) % mStatLocks.size()]);
    auto values = mStore.addStatistics(who.seq, deltas);
    if (!values)
        return fail(storeError(values.error()));
    // The index gets the values the store returned, not the requested changes. They are matched by
    // position, so the store's answer must keep the order of deltas.
    for (size_t i = 0; i < deltas.size(); ++i)
        mRanks.record(StatKey{deltas[i].name, deltas[i].version}, who.seq, (*values)[i]);
    return Unit{};
}

CoreResult<std::vector<StatValue>> Core::statistics(const TicketClaims& who, const std::vector<std::string>& names)
{
    std::vector<StatKey> keys;
    // No names means every configured statistic. Unknown names are skipped here without an error,
    // unlike in updateStatistics.
    if (names.empty()) {
        keys = currentStatistics();
    } else {
        for (const std::string& n : names)
            if (knownStatistic(n))
                keys.push_back(StatKey{n, currentVersion(n)});
    }
    auto r = mStore.statistics(who.seq, keys);
    if (!r)
        return fail(storeError(r.error()));
    return *r;
}

CoreResult<StatKey> Core::boardKey(const std::string& name, std::optional<int64_t> version) const
{
    if (!knownStatistic(name))
        return fail(invalidParam("StatisticName", "unknown statistic"));
    int64_t current = currentVersion(name);
    int64_t v = version.value_or(current);
    // A weekly statistic accepts version 0 up to the current week: with current 5, version 3
    // passes while 6 and -1 are refused. Other statistics have only version 0.
    if (v > current || (!weekly(name) && v != 0) || v < 0)
        return fail(invalidParam("Version", "no such version of the statistic"));
    return StatKey{name, v};
}

// Joins ranked entries with player profiles, keeping the order and positions the rank index gave.
CoreResult<Board> Core::withProfiles(const std::vector<RankBoard::Entry>& entries, const StatKey& key)
{
    std::vector<int64_t> seqs;
    for (const auto& e : entries)
        seqs.push_back(e.seq);
    auto profiles = mStore.profiles(seqs);
    if (!profiles)
        return fail(storeError(profiles.error()));
    // Looking profiles up by account number makes their order in the store's answer irrelevant.
    // The pointers refer into profiles, which must stay unchanged until the entries are copied out
    // below.
    std::unordered_map<int64_t, const Profile*> bySeq;
    for (const Profile& p : *profiles)
        bySeq[p.seq] = &p;
    Board board;
    board.version = key.version;
    // The reset is the start of the week after the board's own version: version 1 ends at 345600 +
    // 2 * 604800 = 1555200. For a past week this time has already gone by.
    if (weekly(key.name))
        board.nextReset = weekStart(key.version + 1);
    for (const auto& e : entries) {
        auto it = bySeq.find(e.seq);
        // An entry without a profile is left out and the rest are not renumbered, so positions can
        // have a gap and the board can be shorter than asked.
        if (it == bySeq.end())
            continue;
        board.entries.push_back(BoardEntry{*it->second, e.value, e.position});
    }
    return board;
}

CoreResult<Board> Core::leaderboard(const std::string& name, int64_t start, int64_t count,
                                    std::optional<int64_t> version)
{
    auto key = boardKey(name, version);
    if (!key)
        return fail(key.error());
    auto board = mRanks.board(*key);
    // Without a board from the index there is no fallback to the store; the client is told the
    // service is unavailable.
    if (!board)
        return fail(unavailable());
    return withProfiles(board->range(start, count), *key);
}

CoreResult<Board> Core::leaderboardAround(const TicketClaims& who, const std::optional<std::string>& playFabId,
                                          const std::string& name, int64_t count, std::optional<int64_t> version)
{
    auto key = boardKey(name, version);
    if (!key)
        return fail(key.error());
    int64_t seq = who.seq;
    if (playFabId && *playFabId != who.playFabId) {
        auto other = mStore.accountByPlayFabId(*playFabId);
        if (!other)
            return fail(storeError(other.error()));
        seq = other->seq;
    }
    auto board = mRanks.board(*key);
    if (!board)
        return fail(unavailable());
    // The call needs this flag, but its value is not used: the answer does not say whether the
    // player was listed.
    bool listed = false;
    return withProfiles(board->around(seq, count, listed), *key);
}

CoreResult<Board> Core::friendLeaderboardAround(const TicketClaims& who, const std::string& name, int64_t count,
                                                std::optional<int64_t> version)
{
    auto key = boardKey(name, version);
    if (!key)
        return fail(key.error());
    auto friends = mStore.friends(who.seq);
    if (!friends)
        return fail(storeError(friends.error()));
    // The player's own profile is read separately and added to the friends, so the board can be
    // centred on the player.
    auto self = mStore.profiles({who.seq});
    if (!self)
        return fail(storeError(self.error()));
    auto board = mRanks.board(*key);
    if (!board)
        return fail(unavailable());

    // Friends are few, so their board is made on the spot from the index's values.
    std::vector<BoardEntry> all;
    // A player without a value on this board counts as 0 and still appears, so new friends show up
    // at the bottom rather than go missing.
    for (const Profile& p : *friends)
        all.push_back(BoardEntry{p, board->valueOf(p.seq).value_or(0), 0});
    for (const Profile& p : *self)
        all.push_back(BoardEntry{p, board->valueOf(p.seq).value_or(0), 0});
    // Higher values come first and equal ones go by lower account number, which keeps the order of
    // ties the same from call to call.
    std::sort(all.begin(), all.end(), [](const BoardEntry& a, const BoardEntry& b) {
        return a.value != b.value ? a.value > b.value : a.profile.seq < b.profile.seq;
    });
    int64_t pos = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        // Positions count from 0 among friends only, not on the whole board.
        all[i].position = static_cast<int64_t>(i);
        if (all[i].profile.seq == who.seq)
            pos = static_cast<int64_t>(i);
    }
    int64_t total = static_cast<int64_t>(all.size());
    // Centres the window on the player, then pulls it back inside the list. With 10 players and
    // count 5, position 4 starts at 2, position 9 starts at min(7, 5) = 5, and position 1 starts
    // at 0. When fewer players than count exist, the start is 0 and the loop stops at total.
    int64_t start = std::max<int64_t>(0, std::min(pos - (count - 1) / 2, total - count));
    Board out;
    out.version = key->version;
    if (weekly(name))
        out.nextReset = weekStart(key->version + 1);
    for (int64_t i = start; i < std::min(total, start + count); ++i)
        out.entries.push_back(all[static_cast<size_t>(i)]);
    return out;
}

CoreResult<std::vector<Profile>> Core::friends(const TicketClaims& who)
{
    auto r = mStore.friends(who.seq);
    if (!r)
        return fail(storeError(r.error()));
    return *r;
}

CoreResult<Unit> Core::addFriend(const TicketClaims& who, const std::string& friendPlayFabId)
{
    // Refused before the store is asked, as the ticket already tells the player's own id.
    if (friendPlayFabId == who.playFabId)
        return fail(invalidParam("FriendPlayFabId", "a player cannot befriend itself"));
    auto other = mStore.accountByPlayFabId(friendPlayFabId);
    if (!other)
        return fail(storeError(other.error()));
    auto r = mStore.addFriend(who.seq, other->seq, mClock.now(), mSettings.maxFriends);
    if (!r) {
        // For this call the store's limit error means maxFriends was reached; storeError would
        // blame a currency amount instead.
        if (r.error() == StoreError::BalanceLimit)
            return fail(invalidParam("FriendPlayFabId", "the friends list is full"));
        return fail(storeError(r.error()));
    }
    return Unit{};
}

CoreResult<Unit> Core::removeFriend(const TicketClaims& who, const std::string& friendPlayFabId)
{
    auto other = mStore.accountByPlayFabId(friendPlayFabId);
    if (!other)
        return fail(storeError(other.error()));
    auto r = mStore.removeFriend(who.seq, other->seq);
    if (!r)
        return fail(storeError(r.error()));
    return Unit{};
}

CoreResult<Unit> Core::writeEvent(const TicketClaims& who, const std::string& name, const std::string& body)
{
    auto r = mStore.writeEvent(who.seq, name, body, mClock.now());
    if (!r)
        return fail(storeError(r.error()));
    return Unit{};
}

CoreResult<std::vector<NewsItem>> Core::news(int count)
{
    auto r = mStore.news(count);
    if (!r)
        return fail(storeError(r.error()));
    return *r;
}

CoreResult<Account> Core::accountInfo(const TicketClaims& who, const std::optional<std::string>& playFabId)
{
    // Another player is found by the public id, the caller by the account number in the ticket.
    auto r = playFabId && *playFabId != who.playFabId ? mStore.accountByPlayFabId(*playFabId)
                                                      : mStore.accountBySeq(who.seq);
    if (!r)
        return fail(storeError(r.error()));
    return *r;
}

CoreResult<std::map<std::string, std::string>> Core::titleData(const std::vector<std::string>& keys)
{
    auto all = cachedTitleData();
    if (!all)
        return fail(all.error());
    if (keys.empty())
        return *all;
    std::map<std::string, std::string> out;
    // Keys that do not exist are left out without an error, and a key named twice appears once.
    for (const std::string& k : keys) {
        auto it = all->find(k);
        if (it != all->end())
            out.insert(*it);
    }
    return out;
}

} // namespace mindi::backend
