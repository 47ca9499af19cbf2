// Asynchronous HTTP for the game: GET and POST with libcurl on one worker thread that keeps
// its connection alive between requests. Requests run one after another in the order sent;
// each completion is posted to the device's queue, so callbacks run on the main thread in the
// frame loop, never on the worker. Failures (no answer, time-out, a reply over the size
// limit) arrive as errors in the result; a reply with any HTTP status is a success here and
// its status is the caller's to judge.
#pragma once

#include "engine/Result.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mindi {

class AppContext;

struct WebRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    double timeoutSeconds = 10.0;
    double connectTimeoutSeconds = 3.0;
    std::size_t maxReplyBytes = 1024 * 1024;
};

struct WebReply {
    int status = 0;
    std::string body;
};

using WebCallback = std::function<void(const Result<WebReply>&)>;

class Web {
public:
    // Completions go to ctx's queue; ctx must outlive this object.
    explicit Web(AppContext& ctx);
    // Sends what is still queued (each request with at most a second) and stops the worker;
    // callbacks not yet run are dropped.
    ~Web();
    Web(const Web&) = delete;
    Web& operator=(const Web&) = delete;

    void send(WebRequest request, WebCallback done);
    void get(const std::string& url, WebCallback done);
    void post(const std::string& url, std::string body, std::vector<std::pair<std::string, std::string>> headers,
              WebCallback done);

    // Requests sent whose callbacks have not run yet.
    int pending() const { return mPending; }

    // One request on the calling thread, for start-up checks made before the frame loop runs.
    static Result<WebReply> fetchNow(const WebRequest& request);

private:
    struct Worker;
    AppContext& mCtx;
    std::shared_ptr<bool> mAlive;
    int mPending = 0;
    std::unique_ptr<Worker> mWorker;
};

} // namespace mindi
