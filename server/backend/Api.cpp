/*
 * Turns a request path, a JSON body and an authorization text into a JSON reply. operationIndex
 * maps the path to a number, and handle uses that number to find the table entry, check the ticket
 * if the entry wants one, parse the body and run the handler. A handler reads its input through
 * Fields, stops with the collected problems if there are any, and otherwise calls Core and shapes
 * the result; answer wraps it in the success or error form. handleLogins serves several logins
 * together: it reads their accounts in one call and passes each to the login handler through a
 * thread-local pointer, so both must run on the same thread.
 */
#include "Api.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>

namespace mindi::backend {

using nlohmann::json;

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
// counts as one character.
size_t codePoints(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Finds bytes 0x00 to 0x1F and 0x7F. The loop variable is unsigned because a plain char may be
// negative for bytes from 0x80 up, and each accented letter would then look like a control
// character.
bool hasControl(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Reads the fields of one request body and collects every problem, so the reply names all
// wrong fields at once.
class Fields {
public:
    // Keeps a reference, not a copy: the body must outlive this object and the pointers that
    // object and array return.
    explicit Fields(const json& body) : mBody(body) {}

    // An empty result means either that the field is absent or that a problem was noted. Callers
    // therefore test ok() first; after that a required field is sure to hold a value and may be
    // dereferenced.
    std::optional<std::string> text(const char* name, bool required, size_t maxChars, size_t minChars = 0)
    {
        const json* v = find(name, required);
        if (!v)
            return std::nullopt;
        // The comma expression notes the problem and then yields the empty result; the methods
        // below use the same form.
        if (!v->is_string())
            return problem(name, "must be a string"), std::nullopt;
        std::string s = v->get<std::string>();
        // The limits count characters, not bytes, so a name of three two-byte letters meets a
        // minimum of 3.
        size_t n = codePoints(s);
        if (n < minChars || n > maxChars)
            return problem(name,
                           "must have " + std::to_string(minChars) + " to " + std::to_string(maxChars) + " characters"),
                   std::nullopt;
        return s;
    }

    std::optional<int64_t> integer(const char* name, bool required, int64_t min, int64_t max)
    {
        const json* v = find(name, required);
        if (!v)
            return std::nullopt;
        // Looks at the type the parser chose, not at the value: 5 passes, while 5.0 is a
        // floating-point number and is refused.
        if (!v->is_number_integer())
            return problem(name, "must be a whole number"), std::nullopt;
        // Must come before the conversion below: 18446744073709551615 would turn into -1 there and
        // could pass a range check that allows negative numbers.
        if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            return problem(name, "is out of range"), std::nullopt;
        int64_t n = v->get<int64_t>();
        if (n < min || n > max)
            return problem(name, "must be from " + std::to_string(min) + " to " + std::to_string(max)), std::nullopt;
        return n;
    }

    // An absent flag stays distinct from false, so the caller chooses the default.
    std::optional<bool> boolean(const char* name, bool required = false)
    {
        const json* v = find(name, required);
        if (!v)
            return std::nullopt;
        if (!v->is_boolean())
            return problem(name, "must be true or false"), std::nullopt;
        return v->get<bool>();
    }

    // The pointer goes into the request body itself; null means absent or wrong, and ok() tells
    // which.
    const json* object(const char* name, bool required)
    {
        const json* v = find(name, required);
        if (!v)
            return nullptr;
        if (!v->is_object())
            return problem(name, "must be an object"), nullptr;
        return v;
    }

    const json* array(const char* name, bool required, size_t maxItems)
    {
        const json* v = find(name, required);
        if (!v)
            return nullptr;
        if (!v->is_array())
            return problem(name, "must be an array"), nullptr;
        if (v->size() > maxItems)
            return problem(name, "has more than " + std::to_string(maxItems) + " items"), nullptr;
        return v;
    }

    // One bad item empties the whole list. Callers read an empty list as "no filter", so ok() has
    // to be tested before the list is used, or a faulty filter would select everything.
    std::vector<std::string> textList(const char* name, size_t maxItems, size_t maxChars)
    {
        std::vector<std::string> out;
        const json* a = array(name, false, maxItems);
        if (!a)
            return out;
        for (const json& item : *a) {
            if (!item.is_string() || codePoints(item.get<std::string>()) > maxChars) {
                problem(name, "must hold strings of at most " + std::to_string(maxChars) + " characters");
                return {};
            }
            out.push_back(item.get<std::string>());
        }
        return out;
    }

    // Problems pile up per field, so one field can carry several messages in the reply.
    void problem(const std::string& field, const std::string& what) { mError.details[field].push_back(what); }
    bool ok() const { return mError.details.empty(); }
    // Fills in the code and message on a copy. The result makes sense only when ok() is false,
    // since it always reads as an invalid-parameters error.
    ApiError error() const
    {
        ApiError e = mError;
        e.code = ErrorCode::InvalidParams;
        e.message = "Invalid input parameters";
        return e;
    }

private:
    // An explicit null counts as absent, so {"Count": null} takes the default like a body without
    // Count, and a required field set to null is reported as missing.
    const json* find(const char* name, bool required)
    {
        auto it = mBody.find(name);
        if (it == mBody.end() || it->is_null()) {
            if (required)
                problem(name, "is required");
            return nullptr;
        }
        return &*it;
    }

    const json& mBody;
    ApiError mError;
};

// These defaults hold only when the request has no constraints object; readConstraints overwrites
// both as soon as there is one.
struct ProfileShow {
    bool displayName = true;
    bool avatarUrl = false;
};

// Without ProfileConstraints a profile shows its display name only.
ProfileShow readConstraints(Fields& f)
{
    ProfileShow show;
    const json* pc = f.object("ProfileConstraints", false);
    if (!pc)
        return show;
    // Once the object is present, a flag left out counts as false. An empty ProfileConstraints
    // therefore hides the display name too, which a request without the object would show.
    Fields inner(*pc);
    show.displayName = inner.boolean("ShowDisplayName").value_or(false);
    show.avatarUrl = inner.boolean("ShowAvatarUrl").value_or(false);
    // Problems move to the outer reader under a dotted name such as
    // "ProfileConstraints.ShowAvatarUrl", because only the outer one is tested by the caller.
    if (!inner.ok())
        for (const auto& [k, v] : inner.error().details)
            for (const auto& m : v)
                f.problem("ProfileConstraints." + k, m);
    return show;
}

// A field the caller did not ask for and a field that is empty are both left out, so a client
// cannot tell the two apart from the reply.
json profileJson(const Profile& p, const ProfileShow& show, const std::string& titleId)
{
    json j{{"PlayerId", p.playFabId}};
    if (!titleId.empty())
        j["TitleId"] = titleId;
    if (show.displayName && !p.displayName.empty())
        j["DisplayName"] = p.displayName;
    if (show.avatarUrl && !p.avatarUrl.empty())
        j["AvatarUrl"] = p.avatarUrl;
    return j;
}

json boardJson(const Board& board, const ProfileShow& show, const std::string& titleId)
{
    json rows = json::array();
    for (const BoardEntry& e : board.entries) {
        json row{{"PlayFabId", e.profile.playFabId},
                 {"StatValue", e.value},
                 {"Position", e.position},
                 {"Profile", profileJson(e.profile, show, titleId)}};
        // The row's own DisplayName does not depend on the constraints; those govern the nested
        // Profile alone.
        if (!e.profile.displayName.empty())
            row["DisplayName"] = e.profile.displayName;
        rows.push_back(std::move(row));
    }
    json out{{"Leaderboard", std::move(rows)}, {"Version", board.version}};
    // Present only when the board carries a reset time.
    if (board.nextReset)
        out["NextReset"] = isoTime(*board.nextReset);
    return out;
}

// The caller decides whether the viewer owns the account, and passes own accordingly. Origination
// and isBanned are fixed values, not read from the account.
json accountJson(const Account& a, bool own, const std::string& titleId)
{
    json title{{"Origination", "CustomId"}, {"Created", isoTime(a.created)}, {"isBanned", false}};
    if (!a.displayName.empty())
        title["DisplayName"] = a.displayName;
    if (!a.avatarUrl.empty())
        title["AvatarUrl"] = a.avatarUrl;
    json j{{"PlayFabId", a.playFabId},
           {"Created", isoTime(a.created)},
           {"TitleInfo", std::move(title)},
           {"PrivateInfo", json::object()}};
    if (!titleId.empty())
        j["TitleId"] = titleId;
    // The custom id is the device's login key: only its owner ever sees it.
    if (own)
        j["CustomIdInfo"] = json{{"CustomId", a.customId}};
    return j;
}

// Each record carries its own update time and permission; the version of the whole set is left to
// the caller to add.
json userDataJson(const UserData& d)
{
    json data = json::object();
    for (const auto& [k, r] : d.records)
        data[k] = json{{"Value", r.value},
                       {"LastUpdated", isoTime(r.updated)},
                       {"Permission", r.permission == Permission::Public ? "Public" : "Private"}};
    return data;
}

json statisticsJson(const std::vector<StatValue>& stats)
{
    json a = json::array();
    for (const StatValue& s : stats)
        a.push_back(json{{"StatisticName", s.name}, {"Value", s.value}, {"Version", s.version}});
    return a;
}

// The account Api::handleLogins read ahead for the login this thread is answering now.
thread_local std::pair<const std::string*, LoginData*> tReadAhead{nullptr, nullptr};

// Takes the entry and clears it before looking at it, so it serves one login at most. The id must
// match both the text read ahead and the account that was found, byte for byte; otherwise the
// result is null and the login gets no prepared account.
LoginData* readAhead(const std::string& customId)
{
    auto [id, data] = tReadAhead;
    tReadAhead = {nullptr, nullptr};
    return id && data && *id == customId && data->account.customId == customId ? data : nullptr;
}

using Handler = std::function<CoreResult<json>(Core&, const json&, const TicketClaims*)>;

// needsTicket is the promise behind the handlers' use of who: they dereference it without a test
// when the flag is true, and a handler with the flag false is given null.
struct Operation {
    const char* name;
    bool needsTicket;
    Handler handler;
};

// The messages in UpdateUserData spell out 100 characters and 10 keys as text, so a change to
// these constants must be made there as well. The value limit counts bytes, unlike the key limit.
constexpr size_t MAX_KEY_CHARS = 100;
constexpr size_t MAX_VALUE_BYTES = 32 * 1024;
constexpr size_t MAX_DATA_KEYS = 10;

CoreResult<json> invalid(Fields& f) { return fail(f.error()); }

// Adding and subtracting take the same body and answer alike; only the sign differs.
Handler changeCurrencyHandler(bool subtract)
{
    // Captures the sign by value, because the handler lives on in the static table long after this
    // function has returned.
    return [subtract](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
        Fields f(b);
        // Minimum and maximum are both 2, so a currency code has exactly two characters.
        auto code = f.text("VirtualCurrency", true, 2, 2);
        // A negative amount is refused, so a caller cannot turn an addition into a subtraction or
        // the other way round.
        auto amount = f.integer("Amount", true, 0, 2147483647);
        if (!f.ok())
            return invalid(f);
        auto r = core.changeCurrency(*who, *code, *amount, subtract);
        if (!r)
            return fail(r.error());
        // BalanceChange is the requested amount with its sign, so subtracting 50 answers -50,
        // while Balance is the value Core returned.
        return json{{"PlayFabId", who->playFabId},
                    {"VirtualCurrency", *code},
                    {"BalanceChange", subtract ? -*amount : *amount},
                    {"Balance", *r}};
    };
}

// An entry's position is its operation number, and the advertising operations are numbered from
// the end of this table. Inserting an entry therefore renumbers those behind it, which is harmless
// as long as numbers come from operationIndex and are not written down elsewhere.
const std::vector<Operation>& operations()
{
    static const std::vector<Operation> ops = {
        {"LoginWithCustomID", false,
         [](Core& core, const json& b, const TicketClaims*) -> CoreResult<json> {
             Fields f(b);
             auto titleId = f.text("TitleId", false, 64);
             auto customId = f.text("CustomId", true, 100, 1);
             // A database that ends texts at NUL would take "id\0x" for the account of "id".
             if (customId && customId->find('\0') != std::string::npos)
                 f.problem("CustomId", "must not contain NUL characters");
             // An unknown id creates no account unless the request asks for it in so many words.
             bool create = f.boolean("CreateAccount").value_or(false);
             const json* info = f.object("InfoRequestParameters", false);
             // Collects what the reply should contain before the login runs, so a mistake in the
             // optional part is reported without a login having taken place.
             struct Wants {
                 bool account = false, currency = false, userData = false, profile = false, stats = false,
                      title = false;
                 ProfileShow show;
                 std::vector<std::string> dataKeys, titleKeys, statNames;
             } w;
             if (info) {
                 Fields i(*info);
                 w.account = i.boolean("GetUserAccountInfo").value_or(false);
                 w.currency = i.boolean("GetUserVirtualCurrency").value_or(false);
                 w.userData = i.boolean("GetUserData").value_or(false);
                 w.profile = i.boolean("GetPlayerProfile").value_or(false);
                 w.stats = i.boolean("GetPlayerStatistics").value_or(false);
                 w.title = i.boolean("GetTitleData").value_or(false);
                 w.dataKeys = i.textList("UserDataKeys", 100, MAX_KEY_CHARS);
                 w.titleKeys = i.textList("TitleDataKeys", 100, MAX_KEY_CHARS);
                 w.statNames = i.textList("PlayerStatisticNames", 100, MAX_KEY_CHARS);
                 // Runs on the inner reader, so a bad flag ends up as
                 // "InfoRequestParameters.ProfileConstraints.ShowAvatarUrl", with both levels in
                 // its name.
                 w.show = readConstraints(i);
                 if (!i.ok())
                     for (const auto& [k, v] : i.error().details)
                         for (const auto& m : v)
                             f.problem("InfoRequestParameters." + k, m);
             }
             // Has to stand before the login: customId is dereferenced in the next step, and only
             // a clean check guarantees that it holds a value.
             if (!f.ok())
                 return invalid(f);
             // readAhead gives the account prepared by handleLogins if it belongs to this id, and
             // null for a login that came alone.
             auto r = core.login(titleId.value_or(""), *customId, create, readAhead(*customId));
             if (!r)
                 return fail(r.error());
             // Refers into r, which therefore has to stay alive until the reply is built.
             const LoginData& d = r->data;
             const std::string& tid = core.settings().titleId;
             json out{{"SessionTicket", r->ticket},
                      {"PlayFabId", d.account.playFabId},
                      {"NewlyCreated", d.newlyCreated},
                      {"SettingsForUser",
                       json{{"NeedsAttribution", false}, {"GatherDeviceInfo", false}, {"GatherFocusInfo", false}}}};
             // Without InfoRequestParameters the reply carries no payload at all; with an empty
             // object it carries one that holds just the inventory.
             if (info) {
                 json p = json::object();
                 if (w.account)
                     p["AccountInfo"] = accountJson(d.account, true, tid);
                 if (w.currency) {
                     json vc = json::object();
                     for (const auto& [code, bal] : d.currencies)
                         vc[code] = bal;
                     p["UserVirtualCurrency"] = std::move(vc);
                     p["UserVirtualCurrencyRechargeTimes"] = json::object();
                 }
                 if (w.userData) {
                     UserData ud;
                     // The version belongs to the whole set, so it is the same whether or not the
                     // key list below leaves some records out.
                     ud.dataVersion = d.userData.dataVersion;
                     // An empty key list selects all records; otherwise just the named ones are
                     // copied, and a named key that does not exist is silently absent.
                     for (const auto& [k, rec] : d.userData.records)
                         if (w.dataKeys.empty() ||
                             std::find(w.dataKeys.begin(), w.dataKeys.end(), k) != w.dataKeys.end())
                             ud.records[k] = rec;
                     p["UserData"] = userDataJson(ud);
                     p["UserDataVersion"] = ud.dataVersion;
                     // Read-only data is answered as an empty set with version 0; nothing is
                     // looked up for it.
                     p["UserReadOnlyData"] = json::object();
                     p["UserReadOnlyDataVersion"] = 0;
                 }
                 if (w.profile) {
                     Profile pr{d.account.seq, d.account.playFabId, d.account.displayName, d.account.avatarUrl};
                     p["PlayerProfile"] = profileJson(pr, w.show, tid);
                 }
                 if (w.stats) {
                     std::vector<StatValue> s;
                     for (const StatValue& v : d.statistics)
                         if (w.statNames.empty() ||
                             std::find(w.statNames.begin(), w.statNames.end(), v.name) != w.statNames.end())
                             s.push_back(v);
                     p["PlayerStatistics"] = statisticsJson(s);
                 }
                 // Title data comes with the login result and not with the account, so it is read
                 // from r and filtered by the same empty-means-all rule.
                 if (w.title) {
                     json t = json::object();
                     for (const auto& [k, v] : r->titleData)
                         if (w.titleKeys.empty() ||
                             std::find(w.titleKeys.begin(), w.titleKeys.end(), k) != w.titleKeys.end())
                             t[k] = v;
                     p["TitleData"] = std::move(t);
                 }
                 p["UserInventory"] = json::array();
                 out["InfoResultPayload"] = std::move(p);
             }
             return out;
         }},
        {"UpdateUserTitleDisplayName", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             auto name = f.text("DisplayName", true, 25, 3);
             // The length check alone would let line breaks and tabs through; this keeps them out
             // of names that other players get to see.
             if (name && hasControl(*name))
                 f.problem("DisplayName", "must not hold control characters");
             if (!f.ok())
                 return invalid(f);
             auto r = core.setDisplayName(*who, *name);
             if (!r)
                 return fail(r.error());
             return json{{"DisplayName", *name}};
         }},
        {"UpdateAvatarUrl", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             // The field must be present but has no minimum length, so an empty text is accepted.
             auto url = f.text("ImageUrl", true, 2048);
             if (url && hasControl(*url))
                 f.problem("ImageUrl", "must not hold control characters");
             if (!f.ok())
                 return invalid(f);
             auto r = core.setAvatarUrl(*who, *url);
             if (!r)
                 return fail(r.error());
             return json::object();
         }},
        {"UpdateUserData", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             const json* data = f.object("Data", false);
             auto remove = f.textList("KeysToRemove", MAX_DATA_KEYS, MAX_KEY_CHARS);
             auto perm = f.text("Permission", false, 16);
             // A request that does not mention Permission writes its records as private.
             Permission p = Permission::Private;
             if (perm) {
                 if (*perm == "Public")
                     p = Permission::Public;
                 else if (*perm != "Private")
                     f.problem("Permission", "must be Private or Public");
             }
             // One list carries both kinds of change: a value sets the key, an empty optional
             // removes it. With ten keys in each part it can reach twenty entries.
             std::vector<DataChange> changes;
             if (data) {
                 // Only notes the problem; the loop still runs, so faults in single keys and
                 // values are reported in the same reply.
                 if (data->size() > MAX_DATA_KEYS)
                     f.problem("Data", "has more than 10 keys");
                 for (const auto& [k, v] : data->items()) {
                     // The order of the tests matters: null has to be recognised as a removal
                     // before the string test, which would refuse it, and the length is read only
                     // once the value is known to be a string.
                     if (k.empty() || codePoints(k) > MAX_KEY_CHARS)
                         f.problem("Data", "keys must have 1 to 100 characters");
                     else if (v.is_null())
                         changes.push_back(DataChange{k, std::nullopt});
                     else if (!v.is_string())
                         f.problem("Data", "values must be strings");
                     else if (v.get_ref<const std::string&>().size() > MAX_VALUE_BYTES)
                         f.problem("Data", "a value is too long");
                     else
                         changes.push_back(DataChange{k, v.get<std::string>()});
                 }
             }
             // These removals are added behind the changes from Data, so a key named in both
             // places appears twice, with its removal last.
             for (const std::string& k : remove)
                 changes.push_back(DataChange{k, std::nullopt});
             // An empty Data object counts as given; only a request with neither part is refused
             // here.
             if (!data && remove.empty())
                 f.problem("Data", "is required");
             if (!f.ok())
                 return invalid(f);
             auto r = core.updateUserData(*who, changes, p);
             if (!r)
                 return fail(r.error());
             return json{{"DataVersion", *r}};
         }},
        {"GetUserData", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             // Left empty when absent; Core receives it as an optional beside the caller's own
             // claims.
             auto id = f.text("PlayFabId", false, 32, 1);
             auto keys = f.textList("Keys", 100, MAX_KEY_CHARS);
             auto ifChanged = f.integer("IfChangedFromDataVersion", false, 0, INT64_MAX);
             if (!f.ok())
                 return invalid(f);
             auto r = core.userData(*who, id, keys);
             if (!r)
                 return fail(r.error());
             json out{{"PlayFabId", r->first}, {"DataVersion", r->second.dataVersion}};
             // A client that already has this version or a later one gets an empty set. With the
             // stored version at 7, a request saying 7 receives no records and one saying 6
             // receives them; DataVersion is answered in both cases.
             if (ifChanged && *ifChanged >= r->second.dataVersion)
                 out["Data"] = json::object();
             else
                 out["Data"] = userDataJson(r->second);
             return out;
         }},
        {"AddUserVirtualCurrency", true, changeCurrencyHandler(false)},
        {"SubtractUserVirtualCurrency", true, changeCurrencyHandler(true)},
        {"UpdatePlayerStatistics", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             const json* stats = f.array("Statistics", true, 10);
             std::vector<StatUpdate> updates;
             if (stats) {
                 if (stats->empty())
                     f.problem("Statistics", "must not be empty");
                 for (const json& s : *stats) {
                     if (!s.is_object()) {
                         f.problem("Statistics", "items must be objects");
                         // Stops at the first faulty item: the problem names hold no item number,
                         // so messages from several items would run together.
                         break;
                     }
                     Fields item(s);
                     auto name = item.text("StatisticName", true, MAX_KEY_CHARS, 1);
                     auto value = item.integer("Value", true, INT32_MIN, INT32_MAX);
                     auto version = item.integer("Version", false, 0, INT32_MAX);
                     // Name and value are dereferenced below, so a faulty item must not get that
                     // far. Its problems are passed on as, for example, "Statistics.Value".
                     if (!item.ok()) {
                         for (const auto& [k, v] : item.error().details)
                             for (const auto& m : v)
                                 f.problem("Statistics." + k, m);
                         break;
                     }
                     // The version stays optional, which keeps "not given" apart from an explicit
                     // 0.
                     updates.push_back(StatUpdate{*name, *value, version});
                 }
             }
             if (!f.ok())
                 return invalid(f);
             auto r = core.updateStatistics(*who, updates);
             if (!r)
                 return fail(r.error());
             return json::object();
         }},
        {"GetPlayerStatistics", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             // No names means an empty list, which is passed to Core as it is.
             auto names = f.textList("StatisticNames", 25, MAX_KEY_CHARS);
             if (!f.ok())
                 return invalid(f);
             auto r = core.statistics(*who, names);
             if (!r)
                 return fail(r.error());
             return json{{"Statistics", statisticsJson(*r)}};
         }},
        {"GetLeaderboard", true,
         [](Core& core, const json& b, const TicketClaims*) -> CoreResult<json> {
             Fields f(b);
             auto name = f.text("StatisticName", true, MAX_KEY_CHARS, 1);
             auto start = f.integer("StartPosition", false, 0, INT32_MAX);
             auto count = f.integer("MaxResultsCount", false, 1, 100);
             auto version = f.integer("Version", false, 0, INT32_MAX);
             ProfileShow show = readConstraints(f);
             if (!f.ok())
                 return invalid(f);
             // Starts at position 0 with ten rows unless told otherwise. The version is passed on
             // as an optional, without a default being chosen here.
             auto r = core.leaderboard(*name, start.value_or(0), count.value_or(10), version);
             if (!r)
                 return fail(r.error());
             return boardJson(*r, show, core.settings().titleId);
         }},
        {"GetLeaderboardAroundPlayer", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             auto id = f.text("PlayFabId", false, 32, 1);
             auto name = f.text("StatisticName", true, MAX_KEY_CHARS, 1);
             auto count = f.integer("MaxResultsCount", false, 1, 100);
             auto version = f.integer("Version", false, 0, INT32_MAX);
             ProfileShow show = readConstraints(f);
             if (!f.ok())
                 return invalid(f);
             // Takes both the caller's claims and the optional id from the request, and leaves it
             // to Core to settle whose surroundings are shown.
             auto r = core.leaderboardAround(*who, id, *name, count.value_or(10), version);
             if (!r)
                 return fail(r.error());
             return boardJson(*r, show, core.settings().titleId);
         }},
        {"GetFriendLeaderboardAroundPlayer", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             auto name = f.text("StatisticName", true, MAX_KEY_CHARS, 1);
             auto count = f.integer("MaxResultsCount", false, 1, 100);
             auto version = f.integer("Version", false, 0, INT32_MAX);
             // The two flags are read for their type only: a value that is not a boolean fails the
             // request, but the flags have no influence on the result.
             f.boolean("IncludeFacebookFriends");
             f.boolean("IncludeSteamFriends");
             ProfileShow show = readConstraints(f);
             if (!f.ok())
                 return invalid(f);
             auto r = core.friendLeaderboardAround(*who, *name, count.value_or(10), version);
             if (!r)
                 return fail(r.error());
             return boardJson(*r, show, core.settings().titleId);
         }},
        {"GetFriendsList", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             f.boolean("IncludeFacebookFriends");
             f.boolean("IncludeSteamFriends");
             ProfileShow show = readConstraints(f);
             if (!f.ok())
                 return invalid(f);
             auto r = core.friends(*who);
             if (!r)
                 return fail(r.error());
             json list = json::array();
             for (const Profile& p : *r) {
                 // The nested profile follows the constraints, while TitleDisplayName below is
                 // added whenever the friend has a name.
                 json e{{"FriendPlayFabId", p.playFabId}, {"Profile", profileJson(p, show, core.settings().titleId)}};
                 if (!p.displayName.empty())
                     e["TitleDisplayName"] = p.displayName;
                 list.push_back(std::move(e));
             }
             return json{{"Friends", std::move(list)}};
         }},
        {"AddFriend", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             auto id = f.text("FriendPlayFabId", true, 32, 1);
             if (!f.ok())
                 return invalid(f);
             auto r = core.addFriend(*who, *id);
             if (!r)
                 return fail(r.error());
             // Fixed on success; the result of addFriend is looked at only for an error.
             return json{{"Created", true}};
         }},
        {"RemoveFriend", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             auto id = f.text("FriendPlayFabId", true, 32, 1);
             if (!f.ok())
                 return invalid(f);
             auto r = core.removeFriend(*who, *id);
             if (!r)
                 return fail(r.error());
             return json::object();
         }},
        {"WriteTitleEvent", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             auto name = f.text("EventName", true, 64, 1);
             // Checks byte by byte, so letters outside ASCII are refused under the default C
             // locale. The cast is needed because isalnum is undefined for negative values, and
             // the break keeps the message from being repeated for each bad character.
             if (name)
                 for (char c : *name)
                     if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
                         f.problem("EventName", "may hold only letters, digits and underscores");
                         break;
                     }
             const json* body = f.object("Body", false);
             // The body is written out again in compact form, and that text is what gets stored
             // and measured. Spaces and line breaks in the request thus do not count towards the
             // 8192 bytes, and a missing body is stored as an empty object.
             std::string text = body ? body->dump(-1, ' ', false, json::error_handler_t::replace) : "{}";
             if (text.size() > 8192)
                 f.problem("Body", "is too long");
             // Checked for type and length but not used: writeEvent is not given the client's
             // time.
             f.text("Timestamp", false, 40);
             if (!f.ok())
                 return invalid(f);
             auto r = core.writeEvent(*who, *name, text);
             if (!r)
                 return fail(r.error());
             return json{{"EventId", ""}};
         }},
        {"GetTitleNews", true,
         [](Core& core, const json& b, const TicketClaims*) -> CoreResult<json> {
             Fields f(b);
             auto count = f.integer("Count", false, 1, 100);
             if (!f.ok())
                 return invalid(f);
             // The range check above keeps the count between 1 and 100, so narrowing it to int
             // loses nothing.
             auto r = core.news(static_cast<int>(count.value_or(10)));
             if (!r)
                 return fail(r.error());
             json list = json::array();
             for (const NewsItem& n : *r)
                 list.push_back(json{{"NewsId", std::to_string(n.id)},
                                     {"Timestamp", isoTime(n.time)},
                                     {"Title", n.title},
                                     {"Body", n.body}});
             return json{{"News", std::move(list)}};
         }},
        {"GetAccountInfo", true,
         [](Core& core, const json& b, const TicketClaims* who) -> CoreResult<json> {
             Fields f(b);
             auto id = f.text("PlayFabId", false, 32, 1);
             if (!f.ok())
                 return invalid(f);
             auto r = core.accountInfo(*who, id);
             if (!r)
                 return fail(r.error());
             // Compares the accounts and not the request, so a player who passes their own id
             // still counts as the owner and sees the custom id.
             bool own = r->seq == who->seq;
             return json{{"AccountInfo", accountJson(*r, own, core.settings().titleId)}};
         }},
        {"GetTitleData", true,
         [](Core& core, const json& b, const TicketClaims*) -> CoreResult<json> {
             Fields f(b);
             auto keys = f.textList("Keys", 100, MAX_KEY_CHARS);
             if (!f.ok())
                 return invalid(f);
             // The key list goes to Core unchecked against what exists; the reply holds whatever
             // pairs come back.
             auto r = core.titleData(keys);
             if (!r)
                 return fail(r.error());
             json data = json::object();
             for (const auto& [k, v] : *r)
                 data[k] = v;
             return json{{"Data", std::move(data)}};
         }},
    };
    return ops;
}

// Replacing invalid UTF-8 keeps this from throwing on bad text. That matters for error replies,
// which answer also builds inside its catch block, where a second exception would escape.
std::string dumpJson(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

} // namespace

// Writes UTC with whole seconds; the milliseconds are a fixed ".000". Zero gives
// 1970-01-01T00:00:00.000Z. gmtime_r fills the local tm, so several threads can call this
// together.
std::string isoTime(int64_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    return buf;
}

// Measures nesting in one pass with no recursion and no memory of its own, so it can run before
// the text is parsed. It does not check that brackets match; that is left to the parser. With a
// limit of 1, "[1]" passes and "[[1]]" fails.
bool jsonDepthWithin(std::string_view text, size_t limit)
{
    size_t depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        // Brackets inside strings are not nesting. An escaped quote must not end the string, so
        // the character after a backslash is skipped whatever it is.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// Built once, on first use. The names from the table come first, in the order of their numbers,
// and the advertising names follow with an "Ads/" prefix.
const std::vector<std::string>& Api::operationNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Operation& op : operations())
            n.push_back(op.name);
        for (const std::string& name : ads::AdsService::operationNames())
            n.push_back("Ads/" + name);
        return n;
    }();
    return names;
}

// Gives the number that handle expects, or -1 for an unknown path. Names must match exactly,
// including upper and lower case.
int Api::operationIndex(std::string_view target)
{
    constexpr std::string_view PREFIX = "/Client/";
    // Advertising numbers are shifted past the table: with its 19 entries, advertising operation 2
    // becomes 21, and handle subtracts 19 again.
    if (int ad = ads::AdsService::operationIndex(target); ad >= 0)
        return static_cast<int>(operations().size()) + ad;
    if (target.substr(0, PREFIX.size()) != PREFIX)
        return -1;
    std::string_view name = target.substr(PREFIX.size());
    // A query string is cut off before the comparison, so "/Client/GetTitleData?x=1" finds
    // GetTitleData.
    size_t q = name.find('?');
    if (q != std::string_view::npos)
        name = name.substr(0, q);
    const auto& ops = operations();
    for (size_t i = 0; i < ops.size(); ++i)
        if (name == ops[i].name)
            return static_cast<int>(i);
    return -1;
}

// The HTTP status is repeated in the body as "code", while "errorCode" holds the error's own
// number. errorDetails appears only when single fields were at fault.
ApiResponse Api::errorResponse(const ApiError& error)
{
    int status = httpStatusOf(error);
    json details = json::object();
    for (const auto& [field, problems] : error.details)
        details[field] = problems;
    json body{{"code", status},
              {"status", httpStatusText(status)},
              {"error", errorName(error.code)},
              {"errorCode", static_cast<int>(error.code)},
              {"errorMessage", error.message}};
    if (!error.details.empty())
        body["errorDetails"] = std::move(details);
    return ApiResponse{status, dumpJson(body)};
}

// An empty result means success and leaves the document in parsed; otherwise the result is the
// finished error reply, and parsed must not be used.
std::optional<ApiResponse> Api::parseBody(std::string_view body, json& parsed)
{
    // An empty body stands for an empty object, so operations without required fields can be
    // called with no body.
    std::string_view text = body.empty() ? std::string_view("{}") : body;
    // The depth is tested before the parser builds anything from the text.
    if (!jsonDepthWithin(text, MAX_JSON_DEPTH))
        return errorResponse(ApiError{ErrorCode::InvalidParams, "The request body nests too deeply", {}, 0});
    parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return errorResponse(ApiError{ErrorCode::InvalidParams, "The request body is not valid JSON", {}, 0});
    if (!parsed.is_object())
        return errorResponse(ApiError{ErrorCode::InvalidParams, "The request body must be a JSON object", {}, 0});
    return std::nullopt;
}

namespace {

// One operation's answer in the success or the error form.
template <class Call>
ApiResponse answer(Call&& call)
{
    // The block covers building the reply text as well as the call, so a failure while writing out
    // a large result also ends in an error reply.
    try {
        CoreResult<json> result = call();
        if (!result)
            return Api::errorResponse(result.error());
        json reply{{"code", 200}, {"status", "OK"}, {"data", std::move(*result)}};
        return ApiResponse{200, dumpJson(reply)};
    } catch (const std::exception&) {
        // Out of memory or a library fault: the caller gets an answer, the service goes on.
        return Api::errorResponse(unavailable());
    }
}

} // namespace

// Does no checks of its own: the number must lie within the table, and claims must not be null for
// an entry that needs a ticket. handle sees to both, and handleLogins uses it for the login entry
// alone.
ApiResponse Api::run(int operation, const json& parsed, const TicketClaims* claims)
{
    return answer([&] { return operations()[static_cast<size_t>(operation)].handler(mCore, parsed, claims); });
}

ApiResponse Api::handle(int operation, std::string_view body, std::string_view authorization)
{
    const auto& ops = operations();
    const int adOperation = operation - static_cast<int>(ops.size());
    // Needs the advertising module to be present. Without it, a number beyond the table is not
    // accepted here and ends in the 404 below.
    const bool ad = mAds && adOperation >= 0 && adOperation < static_cast<int>(ads::AdsService::operationNames().size());
    // Also catches the -1 that operationIndex gives for an unknown path, before the number is used
    // as an index.
    if (!ad && (operation < 0 || operation >= static_cast<int>(ops.size()))) {
        ApiError e{ErrorCode::InvalidRequest, "No such operation", {}, 404};
        return errorResponse(e);
    }
    // The advertising module's operations are numbered after the account's own.
    const Operation* op = ad ? nullptr : &ops[static_cast<size_t>(operation)];
    std::optional<TicketClaims> claims;
    // The ticket is checked before the body is parsed, so a caller without a valid one is turned
    // away before any work is spent on the body, and gets the ticket error even if the JSON is
    // broken too.
    if (op && op->needsTicket) {
        auto who = mCore.authenticate(std::string(authorization));
        if (!who)
            return errorResponse(who.error());
        claims = std::move(*who);
    }
    json parsed;
    if (auto bad = parseBody(body, parsed))
        return std::move(*bad);
    // The module receives the raw authorization text, since no ticket was checked for it above.
    if (ad)
        return answer([&] { return mAds->handle(adOperation, parsed, authorization); });
    // The claims stay in this frame while the handler runs; the pointer passed on is not valid
    // after that.
    return run(operation, parsed, claims ? &*claims : nullptr);
}

// Looked up by name once, so moving the login entry within the table needs no change here.
int Api::loginOperation()
{
    static const int index = operationIndex("/Client/LoginWithCustomID");
    return index;
}

// Answers several login bodies, with each reply at the same index as its body. The accounts are
// read together in one call, and then each login runs on its own through the usual handler, so one
// that fails does not affect the others.
std::vector<ApiResponse> Api::handleLogins(const std::vector<std::string_view>& bodies)
{
    std::vector<ApiResponse> out(bodies.size());
    std::vector<json> parsed(bodies.size());
    std::vector<bool> bad(bodies.size(), false);
    std::vector<std::string> ids;
    // Maps a body to its place in ids, which has gaps closed up: with a broken body between two
    // good ones the entries are 0, SIZE_MAX and 1. SIZE_MAX means nothing was read ahead.
    std::vector<size_t> idOf(bodies.size(), SIZE_MAX);
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (auto error = parseBody(bodies[i], parsed[i])) {
            out[i] = std::move(*error);
            bad[i] = true;
            continue;
        }
        // Only a plausible id is read ahead; the operation checks the body fully.
        auto it = parsed[i].find("CustomId");
        // 400 bytes is the most that the handler's limit of 100 characters can take up in UTF-8,
        // at four bytes each, so no id that would pass is left out.
        if (it != parsed[i].end() && it->is_string() && it->get_ref<const std::string&>().size() <= 400) {
            idOf[i] = ids.size();
            ids.push_back(it->get<std::string>());
        }
    }
    std::vector<std::optional<LoginData>> known;
    if (!ids.empty()) {
        try {
            // Results are matched to ids by position, and an empty entry stands for an id without
            // prepared data.
            known = mCore.findLogins(ids);
        } catch (const std::exception&) {
            known.clear(); // each login then reads its own account
        }
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (bad[i])
            continue;
        size_t k = idOf[i];
        // The size test covers two cases at once: SIZE_MAX for a body with no id, and a list
        // emptied by the catch above. The pointers go into ids and known, so neither may be
        // changed while this loop runs.
        if (k < known.size() && known[k])
            tReadAhead = {&ids[k], &*known[k]};
        // A login has no ticket yet, hence the null claims.
        out[i] = run(loginOperation(), parsed[i], nullptr);
        // The handler may return on an invalid field before it has taken the entry. Clearing it
        // here keeps a later login on this thread from seeing pointers into vectors that are gone.
        tReadAhead = {nullptr, nullptr};
    }
    return out;
}

} // namespace mindi::backend
