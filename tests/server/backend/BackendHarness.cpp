/*
 * Runs the real service, its admin commands and a throwaway PostgreSQL server as child processes,
 * and talks to the service over HTTP on the loopback address. Children are started by spawn and
 * collected by waitFor. The service chooses its own port and prints it; BackendProcess reads it
 * from the output pipe, and a Client is then built with that port. One database server is shared
 * by the whole test process and hands out a new database on request, so tests do not see each
 * other's data.
 */
#include "BackendHarness.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <glob.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace mindi::backend::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

TempDir::TempDir()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/mindi-backend-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    if (!p)
        throw std::runtime_error("mkdtemp failed");
    mPath = p;
}

TempDir::~TempDir()
{
    // The overload with an error code does not throw, which matters in a destructor; whatever
    // cannot be removed is left behind.
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

namespace {

// Starts argv as a child. dieWith: the signal the child gets when this test process ends
// (even by a crash), so no service or database server outlives its test; 0: none.
int spawn(const std::vector<std::string>& argv, int* outFd, const char* runAs = nullptr, int dieWith = 0)
{
    int pipeFd[2];
    // Close-on-exec keeps the pipe out of other children. One that inherited the write end would
    // hold it open, and the reader would never see the end of the output. The copies dup2 makes
    // lose the flag, so this child keeps its own output.
    if (outFd && pipe2(pipeFd, O_CLOEXEC) != 0)
        return -1;
    // Taken before the fork for the check below. If the parent dies before the death signal is
    // set, the child is given a new parent, getppid no longer matches and the child exits instead
    // of running on alone.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        if (outFd) {
            dup2(pipeFd[1], 1);
            dup2(pipeFd[1], 2);
        } else {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // The group changes first, because a process that has given up root may no longer set it.
        // Failures leave through _exit, so the child does not run the test process's exit handlers
        // or flush its buffers a second time.
        if (runAs) {
            passwd* pw = getpwnam(runAs);
            if (!pw || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
                _exit(126);
        }
        // After the change of user, which would clear it.
        if (dieWith != 0 && (prctl(PR_SET_PDEATHSIG, dieWith) != 0 || getppid() != parent))
            _exit(125);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so the first argument must be a full path. It returns only
        // on failure, and 127 then becomes the exit code.
        execv(args[0], args.data());
        _exit(127);
    }
    if (outFd) {
        // The parent gives up its write end, or its reads would never reach the end of the output.
        // The read end now belongs to the caller, who must close it.
        close(pipeFd[1]);
        *outFd = pipeFd[0];
    }
    return pid;
}

// Blocks until the child ends and returns its exit code, or -1 if a signal ended it. A wait that
// is itself interrupted by a signal is repeated.
int waitFor(int pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

BackendProcess::BackendProcess(const std::string& db, const std::string& keyFile, std::vector<std::string> extra)
{
    // Port 0 lets the system pick a free port, so several services can run side by side.
    std::vector<std::string> argv{MINDI_BACKEND_BIN, "--port", "0", "--db", db, "--key-file", keyFile};
    argv.insert(argv.end(), extra.begin(), extra.end());
    mPid = spawn(argv, &mOut, nullptr, SIGKILL);
    // Wait for the line naming the port.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 100 ms, so the deadline is also noticed while the service prints
        // nothing.
        pollfd p{mOut, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[512];
            ssize_t n = read(mOut, buf, sizeof buf);
            if (n <= 0)
                break;
            mText.append(buf, static_cast<size_t>(n));
            // Output can arrive in pieces, so the whole text so far is searched and the line must
            // be complete. If one read ended in ":40" and the next brought "123" and a line break,
            // parsing early would give 40 instead of 40123.
            auto at = mText.find("listening on ");
            auto nl = at == std::string::npos ? std::string::npos : mText.find('\n', at);
            if (nl != std::string::npos) {
                // The last colon before the line break is the one in front of the port, whatever
                // colons the address contains.
                auto colon = mText.rfind(':', nl);
                mPort = static_cast<uint16_t>(std::stoi(mText.substr(colon + 1, nl - colon - 1)));
                return;
            }
        }
    }
    // Reached when the time is up or the output ended early. The process is ended and mPid becomes
    // -1.
    kill9();
}

BackendProcess::~BackendProcess()
{
    // The process ends before the pipe closes, so it can still write its last messages while it
    // shuts down.
    if (mPid > 0)
        terminate();
    if (mOut >= 0)
        close(mOut);
}

// Asks the service to stop, waits without a time limit and returns its exit code. A second call
// returns -1: the pid is cleared once collected, because the system may give the number to another
// process.
int BackendProcess::terminate()
{
    if (mPid <= 0)
        return -1;
    ::kill(mPid, SIGTERM);
    int status = waitFor(mPid);
    mPid = -1;
    return status;
}

// Ends the process at once, with no chance to finish its work, as a crash would. Does nothing if
// it has already ended.
void BackendProcess::kill9()
{
    if (mPid <= 0)
        return;
    ::kill(mPid, SIGKILL);
    waitFor(mPid);
    mPid = -1;
}

// Returns everything printed since the start, including what the constructor read. It takes what
// is waiting in the pipe and does not wait for more.
std::string BackendProcess::output()
{
    char buf[4096];
    for (;;) {
        pollfd p{mOut, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            break;
        ssize_t n = read(mOut, buf, sizeof buf);
        if (n <= 0)
            break;
        mText.append(buf, static_cast<size_t>(n));
    }
    return mText;
}

// An empty stream means not connected. The stream uses the io context, so it is declared after it
// and destroyed before it.
struct Client::Connection {
    net::io_context io;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
};

Client::Client(uint16_t port) : mPort(port), mConnection(std::make_unique<Connection>()) {}

Client::~Client() = default;

void Client::connect()
{
    mConnection->stream.emplace(mConnection->io);
    mConnection->stream->connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), mPort));
    // Bytes left from an earlier connection would otherwise be read as the start of the next
    // reply.
    mConnection->buffer.clear();
}

Reply Client::raw(const std::string& target, const std::string& body, const std::string& ticket, Method method)
{
    auto& stream = mConnection->stream;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (!stream)
                connect();
            const http::verb verb = method == Method::Get ? http::verb::get : http::verb::post;
            http::request<http::string_body> req{verb, target, 11};
            req.set(http::field::host, "127.0.0.1");
            req.set(http::field::content_type, "application/json");
            if (!ticket.empty())
                req.set("X-Authorization", ticket);
            req.keep_alive(true);
            req.body() = body;
            // Works out Content-Length from the body, so the body has to be set first.
            req.prepare_payload();
            http::write(*stream, req);
            http::response<http::string_body> res;
            http::read(*stream, mConnection->buffer, res);
            Reply r;
            r.status = static_cast<int>(res.result_int());
            // Parsing must not throw here: the handler below would take a reply that is not JSON
            // for a lost connection and send the request again.
            r.body = json::parse(res.body(), nullptr, false);
            // The service is about to close this connection, so it is dropped now and the next
            // call opens a new one.
            if (!res.keep_alive())
                stream.reset();
            return r;
        } catch (const std::exception&) {
            // The service closed an idle keep-alive connection: connect again once.
            stream.reset();
        }
    }
    // Both attempts failed. The caller gets an empty reply instead of an exception and sees it in
    // the status.
    return Reply{};
}

Reply Client::post(const std::string& operation, const json& body, const std::string& ticket)
{
    return raw("/Client/" + operation, body.dump(), ticket);
}

// Uses a connection of its own for one request and returns the body as plain text. Unlike raw it
// does not retry, and connection errors reach the caller as exceptions.
std::string Client::get(const std::string& target)
{
    net::io_context io;
    beast::tcp_stream s(io);
    s.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), mPort));
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(s, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(s, buf, res);
    return res.body();
}

Reply Client::login(const std::string& customId, bool create)
{
    Reply r = post("LoginWithCustomID", fullLoginRequest(customId, create));
    // A refused login keeps the ticket and id of an earlier one.
    if (r.status == 200) {
        mTicket = r.data()["SessionTicket"].get<std::string>();
        mPlayFabId = r.data()["PlayFabId"].get<std::string>();
    }
    return r;
}

json fullLoginRequest(const std::string& customId, bool create)
{
    return json{{"TitleId", "MINDI"},
                {"CustomId", customId},
                {"CreateAccount", create},
                {"InfoRequestParameters",
                 {{"GetUserVirtualCurrency", true},
                  {"GetUserData", true},
                  {"GetPlayerProfile", true},
                  {"GetPlayerStatistics", true},
                  {"GetTitleData", true},
                  {"GetUserAccountInfo", true},
                  {"GetUserInventory", false},
                  {"GetUserReadOnlyData", false},
                  {"GetCharacterInventories", false},
                  {"GetCharacterList", false},
                  {"ProfileConstraints", {{"ShowAvatarUrl", true}, {"ShowDisplayName", true}}}}}};
}

std::pair<int, std::string> runAdmin(const std::string& db, const std::string& keyFile,
                                     const std::vector<std::string>& args)
{
    std::vector<std::string> argv{MINDI_BACKEND_BIN, "admin"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--db", db, "--key-file", keyFile});
    int fd = -1;
    int pid = spawn(argv, &fd);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reads to the end before waiting. A child with more output than the pipe holds would block on
    // writing, and waiting first would then never return. Error messages are in the text too, as
    // spawn joins both streams.
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    return {waitFor(pid), out};
}

// --- PostgreSQL -------------------------------------------------------------------------

namespace {

std::string findPgBin()
{
    glob_t g{};
    std::string found;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
        // glob returns its matches sorted as text, so with directories 14 and 16 installed the
        // last one is 16.
        std::string p = g.gl_pathv[g.gl_pathc - 1];
        found = p.substr(0, p.size() - std::strlen("/initdb"));
    }
    globfree(&g);
    return found;
}

// Binding to port 0 makes the system choose a port. The acceptor closes on return, which lets the
// database server bind it.
int freePort()
{
    net::io_context io;
    net::ip::tcp::acceptor a(io, net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

} // namespace

// An empty string means the tests can run. The first call also starts the shared server, so it can
// take a while.
std::string PostgresCluster::skipReason()
{
    if (findPgBin().empty())
        return "PostgreSQL's programs (initdb, pg_ctl) are not installed";
    PostgresCluster* c = shared();
    return c ? "" : "the throwaway PostgreSQL cluster did not start";
}

PostgresCluster* PostgresCluster::shared()
{
    // Started once per test process. A failed start is remembered as null and not tried again, and
    // the destructor stops the server when the process exits.
    static std::unique_ptr<PostgresCluster> cluster = [] {
        std::unique_ptr<PostgresCluster> c(new PostgresCluster());
        if (!c->start())
            c.reset();
        return c;
    }();
    return cluster.get();
}

bool PostgresCluster::start()
{
    mBin = findPgBin();
    if (mBin.empty())
        return false;
    char tmpl[] = "/tmp/mindi-pg-XXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    mDir = tmpl;
    // initdb refuses to run as root; the cluster then belongs to "nobody".
    const char* runAs = getuid() == 0 ? "nobody" : nullptr;
    if (runAs) {
        passwd* pw = getpwnam(runAs);
        // The directory was made by root, so it is handed over before initdb runs as the other
        // user and writes into it.
        if (!pw || chown(mDir.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            return false;
    }
    std::string data = mDir + "/data";
    if (waitFor(spawn({mBin + "/initdb", "-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--no-sync"},
                      nullptr, runAs)) != 0)
        return false;
    // Chosen once and kept, so database addresses given out earlier still work after a pause and a
    // resume.
    mPort = freePort();
    mUser = runAs ? runAs : "";
    return resume();
}

bool PostgresCluster::resume()
{
    const char* runAs = mUser.empty() ? nullptr : mUser.c_str();
    // The server is this process's child, so it ends with the test (SIGQUIT: immediate stop).
    mServer = spawn({mBin + "/postgres", "-D", mDir + "/data", "-p", std::to_string(mPort), "-k", mDir, "-c",
                     "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "max_connections=300"},
                    nullptr, runAs, SIGQUIT);
    if (mServer <= 0)
        return false;
    // At most 600 rounds with 100 ms between them, about a minute plus the time the probes take.
    // pg_isready exits with 0 once the server accepts connections.
    for (int i = 0; i < 600; ++i) {
        if (waitFor(spawn({mBin + "/pg_isready", "-q", "-h", "127.0.0.1", "-p", std::to_string(mPort)}, nullptr)) == 0)
            return true;
        int status = 0;
        // Checks without blocking whether the server has already quit, which ends the wait early.
        // This call also collects it, so the pid is cleared to keep pause from signalling it
        // later.
        if (waitpid(mServer, &status, WNOHANG) == mServer) {
            mServer = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// SIGQUIT stops PostgreSQL without a clean shutdown, so the next start recovers from its log. The
// data directory and port stay, ready for resume. Returns false if no server was running.
bool PostgresCluster::pause()
{
    if (mServer <= 0)
        return false;
    ::kill(mServer, SIGQUIT);
    waitFor(mServer);
    mServer = -1;
    return true;
}

PostgresCluster::~PostgresCluster()
{
    // The server has to be gone before its directory is deleted, or it could still be writing
    // there.
    pause();
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
}

std::string PostgresCluster::newDatabase()
{
    // The process id and a counter keep names apart: the third database of process 812 is t812_3.
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++mCount);
    waitFor(
        spawn({mBin + "/createdb", "-h", "127.0.0.1", "-p", std::to_string(mPort), "-U", "postgres", name}, nullptr));
    return "postgresql://postgres@127.0.0.1:" + std::to_string(mPort) + "/" + name;
}

} // namespace mindi::backend::test
