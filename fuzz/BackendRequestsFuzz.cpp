// The account service's request decoding: the first byte picks the operation (and whether the
// session ticket is the player's own, none, or the input's first line), the rest is the HTTP
// body as it arrives. Each goes through Api::handle against a real SQLite store, and every
// answer must be one of the two reply forms with a known status; a login is also answered in a
// group with another, and must come out the same.
#include "FuzzSupport.h"

#include "Api.h"
#include "Core.h"
#include "RankIndex.h"
#include "Store.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <set>

using namespace mindi::backend;

namespace {

struct Service {
    mindi::fuzz::Scratch scratch;
    std::unique_ptr<Store> store;
    std::unique_ptr<RankIndex> ranks;
    std::unique_ptr<TicketSigner> signer;
    Clock clock;
    std::unique_ptr<Core> core;
    std::unique_ptr<Api> api;
    std::string ticket;
    std::string friendId;

    Service()
    {
        auto opened = openStore((scratch.dir() / "fuzz.db").string(), 1);
        FUZZ_CHECK(opened.ok());
        store = std::move(*opened);
        TicketSigner::Key key{};
        key.fill(3);
        signer = std::make_unique<TicketSigner>(key);
        ranks = std::make_unique<RankIndex>(*store);
        core = std::make_unique<Core>(*store, *ranks, *signer, clock, Settings{});
        api = std::make_unique<Api>(*core);
        auto me = core->login("", "fuzz-player", true);
        FUZZ_CHECK(me.ok());
        ticket = me->ticket;
        auto other = core->login("", "fuzz-friend", true);
        FUZZ_CHECK(other.ok());
        friendId = other->data.account.playFabId;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Service service;
    if (size == 0)
        return 0;
    const auto& names = Api::operationNames();
    int op = data[0] % static_cast<int>(names.size() + 1); // one past the end: no such operation
    if (op == static_cast<int>(names.size()))
        op = -1;
    std::string_view body = mindi::fuzz::asText(data + 1, size - 1);
    std::string ticket;
    switch ((data[0] >> 5) & 3) {
    case 0:
    case 1: ticket = service.ticket; break;
    case 2: break;
    case 3: {
        size_t nl = body.find('\n');
        ticket = std::string(body.substr(0, nl));
        body = nl == std::string_view::npos ? std::string_view() : body.substr(nl + 1);
        break;
    }
    }
    ApiResponse r = service.api->handle(op, body, ticket);
    static const std::set<int> statuses{200, 400, 401, 403, 404, 503};
    FUZZ_CHECK(statuses.count(r.status) == 1);
    auto reply = nlohmann::json::parse(r.body, nullptr, false);
    FUZZ_CHECK(reply.is_object());
    FUZZ_CHECK(reply["code"] == r.status);
    if (r.status == 200) {
        FUZZ_CHECK(reply["status"] == "OK" && reply["data"].is_object());
    } else {
        FUZZ_CHECK(reply["errorCode"].is_number_integer() && reply["error"].is_string());
        FUZZ_CHECK(reply["errorMessage"].is_string() && !reply.contains("data"));
    }
    // A login answered in a group with another player's gets the answer it gets alone, and
    // leaves the other player's answer alone.
    if (op == Api::loginOperation()) {
        static const std::string other = R"({"CustomId":"fuzz-friend"})";
        auto pair = service.api->handleLogins({body, other});
        FUZZ_CHECK(pair.size() == 2);
        FUZZ_CHECK(pair[0].status == service.api->handle(op, body, "").status);
        auto friendReply = nlohmann::json::parse(pair[1].body, nullptr, false);
        FUZZ_CHECK(pair[1].status == 200 && friendReply["data"]["PlayFabId"] == service.friendId);
        if (pair[0].status == 200) {
            auto grouped = nlohmann::json::parse(pair[0].body, nullptr, false);
            FUZZ_CHECK(grouped["data"]["PlayFabId"] == reply["data"]["PlayFabId"]);
        }
    }
    // The depth guard agrees with the parser about what it lets through.
    if (!jsonDepthWithin(body, MAX_JSON_DEPTH))
        FUZZ_CHECK(r.status != 200);
    return 0;
}
