/*
 * Runs one maintenance command against the store and turns its outcome into a process exit status.
 * The first word picks the command and each branch also tests the number of words, so a known
 * command with the wrong count falls through to the usage text like an unknown one. Results go to
 * standard output and problems to standard error, which keeps the output fit for piping. Status 0
 * is success, 1 a store failure or a missing entry, and 2 a command line that could not be used. A
 * command stops at its first failed store call.
 */
#include "Admin.h"

#include "Api.h"
#include "AdsAdmin.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace mindi::backend {

using nlohmann::json;

namespace {

// Returns the status for a bad command line, so a caller can print the text and leave in one
// statement.
int usage()
{
    std::cerr
        << "usage: mindi-backend admin COMMAND [--db PATH|URL]\n"
           "  set-title-data KEY VALUE   set one title-data value\n"
           "  get-title-data [KEY]       print the title data (or one value)\n"
           "  add-news TITLE BODY        publish a news item\n"
           "  list-events [--since T]    print recorded events (T: seconds since the epoch or YYYY-MM-DD[THH:MM:SS])\n"
           "  player ID                  print an account (PlayFabId), its balance and ledger\n"
           "  seed-players N [PREFIX]    make N accounts PREFIX0..PREFIX<N-1> with statistics (load tests)\n"
           "  ticket CUSTOMID            print a session ticket for an existing account (load tests)\n"
        << ads::adsUsage();
    return 2;
}

// Tries a plain number first, then a date with a time, then a date alone. The number must fill the
// whole text: "2024" means 2024 seconds, while "2024-01-02" stops at the dash and goes on to the
// date forms. When the answer is false, out may already hold such leading digits and must not be
// used.
bool parseTime(const std::string& text, int64_t& out)
{
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec == std::errc() && p == text.data() + text.size())
        return true;
    std::tm tm{};
    // strptime returns the first character it did not read, so anything but the end of the text
    // means trailing characters and no match.
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (!end || *end) {
        // The failed attempt may have filled some fields, which would otherwise leak into the
        // date-only reading.
        tm = {};
        end = strptime(text.c_str(), "%Y-%m-%d", &tm);
    }
    if (!end || *end)
        return false;
    // timegm reads the fields as UTC whatever the machine's time zone: "1970-01-02" gives 86400.
    out = static_cast<int64_t>(timegm(&tm));
    return true;
}

// Invalid UTF-8 in stored text is replaced; the library's default would throw in the middle of a
// command.
std::string dump(const json& j) { return j.dump(2, ' ', false, json::error_handler_t::replace); }

int storeFailure(StoreError e)
{
    std::cerr << "mindi-backend admin: " << (e == StoreError::NotFound ? "no such account" : "the database failed")
              << "\n";
    return 1;
}

} // namespace

int runAdmin(Store& store, const TicketSigner& signer, const Settings& settings, const Clock& clock,
             const std::vector<std::string>& args)
{
    if (args.empty())
        return usage();
    const std::string& cmd = args[0];
    if (cmd == "set-title-data" && args.size() == 3) {
        auto r = store.setTitleData(args[1], args[2], clock.now());
        if (!r)
            return storeFailure(r.error());
        return 0;
    }
    if (cmd == "get-title-data" && args.size() <= 2) {
        auto r = store.titleData();
        if (!r)
            return storeFailure(r.error());
        // A single value is printed raw, without JSON quoting, so a script can use it as it is;
        // without a key the whole set is printed as one JSON object.
        if (args.size() == 2) {
            auto it = r->find(args[1]);
            if (it == r->end()) {
                std::cerr << "mindi-backend admin: no title data " << args[1] << "\n";
                return 1;
            }
            std::cout << it->second << "\n";
            return 0;
        }
        json j = json::object();
        for (const auto& [k, v] : *r)
            j[k] = v;
        std::cout << dump(j) << "\n";
        return 0;
    }
    if (cmd == "add-news" && args.size() == 3) {
        auto r = store.addNews(args[1], args[2], clock.now());
        if (!r)
            return storeFailure(r.error());
        std::cout << *r << "\n";
        return 0;
    }
    if (cmd == "list-events" && (args.size() == 1 || (args.size() == 3 && args[1] == "--since"))) {
        // Without --since the listing starts at the epoch.
        int64_t since = 0;
        if (args.size() == 3 && !parseTime(args[2], since)) {
            std::cerr << "mindi-backend admin: not a time: " << args[2] << "\n";
            return 2;
        }
        auto r = store.events(since, 100000);
        if (!r)
            return storeFailure(r.error());
        for (const EventRecord& e : *r) {
            // Parsing with exceptions off marks a bad body as discarded; it is then shown as a
            // plain string, so one broken record does not end the listing.
            json body = json::parse(e.body, nullptr, false);
            json line{{"id", e.id},
                      {"time", isoTime(e.time)},
                      {"PlayFabId", e.playFabId},
                      {"EventName", e.name},
                      {"Body", body.is_discarded() ? json(e.body) : body}};
            // No indentation here, so each event stays on one line and the output can be filtered
            // line by line.
            std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
        }
        return 0;
    }
    if (cmd == "player" && args.size() == 2) {
        // The lookup turns the public id into the account's seq, which the currency and ledger
        // calls below take.
        auto a = store.accountByPlayFabId(args[1]);
        if (!a)
            return storeFailure(a.error());
        auto cur = store.currencies(a->seq);
        if (!cur)
            return storeFailure(cur.error());
        auto led = store.ledger(a->seq, 100); // the latest; LedgerTotal covers every row
        if (!led)
            return storeFailure(led.error());
        json balances = json::object(), totals = json::object();
        for (const auto& [c, b] : *cur) {
            balances[c] = b;
            // Sum and row count are asked for per currency and printed beside the balance, so the
            // two can be compared even when the ledger list is cut to its latest rows.
            auto t = store.ledgerTotal(a->seq, c);
            if (!t)
                return storeFailure(t.error());
            totals[c] = json{{"sum", t->first}, {"rows", t->second}};
        }
        json ledger = json::array();
        for (const LedgerEntry& l : *led)
            ledger.push_back(json{{"time", isoTime(l.time)},
                                  {"currency", l.currency},
                                  {"delta", l.delta},
                                  {"balance", l.balance},
                                  {"reason", l.reason}});
        json out{{"PlayFabId", a->playFabId},      {"CustomId", a->customId},
                 {"DisplayName", a->displayName},  {"AvatarUrl", a->avatarUrl},
                 {"Created", isoTime(a->created)}, {"VirtualCurrency", balances},
                 {"LedgerTotal", totals},          {"Ledger", ledger}};
        std::cout << dump(out) << "\n";
        return 0;
    }
    if (cmd == "seed-players" && (args.size() == 2 || args.size() == 3)) {
        int64_t n = 0;
        auto [p, ec] = std::from_chars(args[1].data(), args[1].data() + args[1].size(), n);
        if (ec != std::errc() || n <= 0)
            return usage();
        std::string prefix = args.size() == 3 ? args[2] : "bench-";
        std::vector<StatKey> stats;
        for (const std::string& s : settings.statistics) {
            bool weekly = std::find(settings.weeklyStatistics.begin(), settings.weeklyStatistics.end(), s) !=
                          settings.weeklyStatistics.end();
            // A weekly statistic is seeded under the current week's version, any other under
            // version 0.
            stats.push_back(StatKey{s, weekly ? weekVersion(clock.now()) : 0});
        }
        auto r = store.seedPlayers(n, prefix, NewAccountTerms{settings.currency, settings.initialDeposit}, stats,
                                   clock.now());
        if (!r)
            return storeFailure(r.error());
        std::cout << *r << " players made\n";
        return 0;
    }
    if (cmd == "ticket" && args.size() == 2) {
        // The false forbids creating an account, so an unknown id ends as a failure and the empty
        // account terms are not needed.
        auto r = store.login(args[1], false, NewAccountTerms{}, clock.now(), {});
        if (!r)
            return storeFailure(r.error());
        // The expiry is counted from now, with the lifetime from the same settings object the
        // caller passed in.
        std::cout << signer.issue(
                         TicketClaims{r->account.seq, r->account.playFabId, clock.now() + settings.ticketLifetime})
                  << "\n";
        return 0;
    }
    return usage();
}

} // namespace mindi::backend
