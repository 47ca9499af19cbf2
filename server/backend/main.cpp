// mindi-backend: the account service of the game, or with "admin" its command line.
#include "Admin.h"
#include "Api.h"
#include "Core.h"
#include "Metrics.h"
#include "RankIndex.h"
#include "Server.h"
#include "AdsAdmin.h"
#include "AdsService.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

using namespace mindi::backend;

namespace {

void printUsage()
{
    std::cout
        << "usage: mindi-backend [OPTIONS]\n"
           "       mindi-backend admin COMMAND ... [--db PATH|URL]\n"
           "Options:\n"
           "  --port P              port to listen on (default 8450; 0: any free port)\n"
           "  --bind ADDR           address to listen on (default 127.0.0.1)\n"
           "  --db PATH|URL         SQLite file, or postgresql://... (default: the user's data folder)\n"
           "  --key-file PATH       session-ticket key, made at first start (default: beside the SQLite file)\n"
           "  --idle-exit [S]       stop after S seconds without a request (default 600 when given)\n"
           "  --io-threads N        network threads (default 2)\n"
           "  --workers N           request threads, each with its database connection\n"
           "                        (default 4 for SQLite, 8 for PostgreSQL, whose calls wait on the network)\n"
           "  --request-timeout S   seconds for a request to arrive, and an idle connection to stay (default 30)\n"
           "  --body-limit BYTES    largest request body (default 65536)\n"
           "  --max-connections N   connections at once (default 10000)\n"
           "  --initial-deposit N   coins of a new account (default 1000)\n"
           "  --ticket-lifetime S   seconds a session ticket is valid (default 86400)\n"
           "  --title-id ID         refuse logins naming another title (default: accept any)\n"
           "  --static DIR          folder served under /static/ (default: the shipped game list)\n"
           "  --no-static           serve no files\n"
           "  --manual-clock        tests only: POST /Test/SetTime {\"Now\": seconds} sets the clock\n";
}

std::string dataDir()
{
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::string(x) + "/mindi";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/mindi";
    return ".";
}

bool isPostgres(const std::string& spec)
{
    return spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0;
}

bool toInt(const std::string& s, int64_t& out, int64_t min, int64_t max)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && out >= min && out <= max;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool admin = !args.empty() && args[0] == "admin";
    std::vector<std::string> adminArgs;
    ServerOptions server;
    Settings settings;
    std::string db, keyFile;
    bool workersSet = false;
    bool staticSet = false;

    for (size_t i = admin ? 1 : 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](int64_t& out, int64_t min, int64_t max) {
            if (i + 1 >= args.size() || !toInt(args[i + 1], out, min, max)) {
                std::cerr << "mindi-backend: " << a << " needs a number from " << min << " to " << max << "\n";
                std::exit(2);
            }
            ++i;
        };
        auto text = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                std::cerr << "mindi-backend: " << a << " needs a value\n";
                std::exit(2);
            }
            out = args[++i];
        };
        int64_t n = 0;
        if (a == "--db")
            text(db);
        else if (a == "--key-file")
            text(keyFile);
        else if (a == "--initial-deposit") {
            value(n, 0, 2147483647);
            settings.initialDeposit = n;
        } else if (a == "--ticket-lifetime") {
            value(n, 1, 365LL * 86400);
            settings.ticketLifetime = n;
        } else if (a == "--title-id")
            text(settings.titleId);
        else if (admin)
            adminArgs.push_back(a);
        else if (a == "--port") {
            value(n, 0, 65535);
            server.port = static_cast<uint16_t>(n);
        } else if (a == "--bind")
            text(server.bind);
        else if (a == "--io-threads") {
            value(n, 1, 64);
            server.ioThreads = static_cast<int>(n);
        } else if (a == "--workers") {
            value(n, 1, 256);
            server.workers = static_cast<int>(n);
            workersSet = true;
        } else if (a == "--request-timeout") {
            value(n, 1, 3600);
            server.requestTimeout = static_cast<int>(n);
        } else if (a == "--body-limit") {
            value(n, 1024, 16 << 20);
            server.bodyLimit = static_cast<size_t>(n);
        } else if (a == "--max-connections") {
            value(n, 1, 1000000);
            server.maxConnections = static_cast<int>(n);
        } else if (a == "--idle-exit") {
            server.idleExit = 600;
            if (i + 1 < args.size() && toInt(args[i + 1], n, 1, 86400 * 365)) {
                server.idleExit = static_cast<int>(n);
                ++i;
            }
        } else if (a == "--static") {
            text(server.staticRoot);
            staticSet = true;
        } else if (a == "--no-static") {
            server.staticRoot.clear();
            staticSet = true;
        } else if (a == "--manual-clock")
            server.manualClock = true;
        else if (a == "--help" || a == "-h") {
            printUsage();
            return 0;
        } else {
            std::cerr << "mindi-backend: unknown option " << a << " (see --help)\n";
            return 2;
        }
    }

    if (!staticSet)
        server.staticRoot = StaticFiles::defaultRoot().string();

    bool postgres = isPostgres(db);
    if (db.empty() || (postgres && keyFile.empty())) {
        std::error_code ec;
        std::filesystem::create_directories(dataDir(), ec);
    }
    if (db.empty())
        db = dataDir() + "/backend.sqlite3";
    if (keyFile.empty())
        keyFile = postgres ? dataDir() + "/backend.key" : db + ".key";
    // SQLite answers in microseconds, so few threads; a database server is a round trip away.
    if (!workersSet)
        server.workers = postgres ? 8 : 4;
    server.groupLogins = postgres;

    auto key = TicketSigner::loadOrCreateKey(keyFile);
    if (!key) {
        std::cerr << "mindi-backend: " << key.error() << "\n";
        return 1;
    }
    TicketSigner signer(*key);
    Clock clock;

    auto store = openStore(db, admin ? 1 : server.workers);
    if (!store) {
        // The URL may hold a password: name only the kind of database.
        std::cerr << "mindi-backend: " << store.error() << "\n";
        return 1;
    }

    std::string adsError;
    std::unique_ptr<ads::AdsStore> adsStore;
    if (!admin || ads::isAdsCommand(adminArgs)) {
        adsStore = ads::openAdsStore(db, adsError);
        if (!adsStore)
            std::cerr << "mindi-backend: advertising is off: " << adsError << "\n";
    }
    if (admin && ads::isAdsCommand(adminArgs))
        return adsStore ? ads::runAdsAdmin(*adsStore, clock, adminArgs) : 1;
    if (admin)
        return runAdmin(**store, signer, settings, clock, adminArgs);

    RankIndex ranks(**store);
    Core core(**store, ranks, signer, clock, settings);
    // The current boards are loaded before the first request, not by it.
    for (const StatKey& k : core.currentStatistics()) {
        if (!ranks.board(k)) {
            std::cerr << "mindi-backend: cannot read the statistics\n";
            return 1;
        }
    }
    Api api(core);
    std::optional<ads::AdsService> adsService;
    if (adsStore) {
        adsService.emplace(*adsStore, **store, core);
        api.attachAds(&*adsService);
    }
    Metrics metrics(Api::operationNames());
    {
        Server srv(api, metrics, clock, server);
        std::string error;
        if (!srv.listen(error)) {
            std::cerr << "mindi-backend: " << error << "\n";
            return 1;
        }
        std::cout << "mindi-backend listening on " << server.bind << ":" << srv.port() << std::endl;
        srv.run();
    }
    store->reset();
    std::cout << "mindi-backend stopped" << std::endl;
    return 0;
}
