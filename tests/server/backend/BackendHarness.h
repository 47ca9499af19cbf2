// Runs the real mindi-backend for a test: a child process on an ephemeral loopback port with
// a database in a temporary folder, and a small keep-alive HTTP client to talk to it.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mindi::backend::test {

using nlohmann::json;

// A folder removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

class BackendProcess {
public:
    // db: a SQLite path or postgresql:// URL; extra: more options.
    BackendProcess(const std::string& db, const std::string& keyFile, std::vector<std::string> extra = {});
    ~BackendProcess();

    bool running() const { return mPid > 0; }
    uint16_t port() const { return mPort; }
    // Sends SIGTERM and waits; returns the exit status (or -1).
    int terminate();
    void kill9();
    // Output the process wrote (stdout and stderr).
    std::string output();

private:
    int mPid = -1;
    int mOut = -1;
    uint16_t mPort = 0;
    std::string mText;
};

struct Reply {
    int status = 0;
    json body;
    const json& data() const
    {
        static const json missing = json::object();
        return body.is_object() && body.contains("data") ? body["data"] : missing;
    }
    int errorCode() const { return body.value("errorCode", 0); }
};

class Client {
public:
    enum class Method { Post, Get };

    explicit Client(uint16_t port);
    ~Client();
    Reply post(const std::string& operation, const json& body, const std::string& ticket = "");
    Reply raw(const std::string& target, const std::string& body, const std::string& ticket = "",
              Method method = Method::Post);
    std::string get(const std::string& target);

    // Logs in (creating the account) and keeps the ticket for later calls.
    Reply login(const std::string& customId, bool create = true);
    Reply call(const std::string& operation, const json& body = json::object())
    {
        return post(operation, body, mTicket);
    }
    const std::string& ticket() const { return mTicket; }
    const std::string& playFabId() const { return mPlayFabId; }

private:
    // The keep-alive connection; Beast stays out of the header so the many tests that include
    // it compile quickly.
    struct Connection;
    void connect();
    uint16_t mPort;
    std::unique_ptr<Connection> mConnection;
    std::string mTicket;
    std::string mPlayFabId;
};

// The login request the game sends: every part of the combined payload.
json fullLoginRequest(const std::string& customId, bool create = true);

// Runs "mindi-backend admin ARGS --db DB --key-file KEY"; returns (exit status, stdout).
std::pair<int, std::string> runAdmin(const std::string& db, const std::string& keyFile,
                                     const std::vector<std::string>& args);

// A throwaway PostgreSQL cluster in a temporary folder, run by an unprivileged user when the
// tests run as root. url() is empty when PostgreSQL's programs are not installed.
class PostgresCluster {
public:
    static PostgresCluster* shared(); // one per test program; nothing when it cannot start
    ~PostgresCluster();
    // A fresh empty database on the cluster.
    std::string newDatabase();
    std::string whyNot() const { return mWhyNot; }
    // Stops the server (as a crash would) and starts it again on the same port.
    bool pause();
    bool resume();

    static std::string skipReason();

private:
    PostgresCluster() = default;
    bool start();
    std::string mDir, mBin, mUser, mWhyNot;
    int mPort = 0;
    int mCount = 0;
    int mServer = -1;
};

} // namespace mindi::backend::test
