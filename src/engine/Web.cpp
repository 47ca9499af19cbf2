/*
 * Sends HTTP requests through libcurl, either on a worker thread or directly on the caller's.
 * send() counts a request and queues it; the worker's run() takes jobs in order, lets perform() do
 * the transfer and posts the result to the AppContext. A shared alive flag, cleared in the
 * destructor, keeps results posted late from touching a Web that is gone. The mutex guards the job
 * queue and the stop flag; the pending count has no lock and belongs to the main thread.
 */
#include "engine/Web.h"

#include "engine/AppContext.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace mindi {

namespace {

// The most a request queued at shutdown may take.
constexpr double SHUTDOWN_TIMEOUT = 1.0;
// The most the queue as a whole may hold up the shutdown.
constexpr double SHUTDOWN_LIMIT = 2.0;

void initCurlOnce()
{
    // The worker and fetchNow() may arrive here from different threads, and global set-up must
    // happen once before either makes a handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool overflow = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Checked before appending, so the body never grows past the limit; a reply of exactly the
    // limit is accepted.
    if (sink->body.size() + n > sink->limit) {
        sink->overflow = true;
        return 0; // makes curl stop with a write error
    }
    sink->body.append(data, n);
    return n;
}

// Runs one request on a handle that may already hold a live connection.
Result<WebReply> perform(CURL* curl, const WebRequest& request)
{
    // Clears the options of the previous request, so a GET after a POST does not inherit its body,
    // but keeps open connections for reuse.
    curl_easy_reset(curl);
    Sink sink;
    sink.limit = request.maxReplyBytes;
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Other schemes that libcurl may support, such as file, are refused.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for time-outs, which does not work well with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Seconds become whole milliseconds: 10.0 gives 10000. Zero would mean no time limit to
    // libcurl.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutSeconds * 1000));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    if (request.method == WebRequest::Method::Post) {
        headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy this body, so the request must live until the transfer ends. The
        // explicit size lets the body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    CURLcode rc = curl_easy_perform(curl);
    // The list is used during the transfer and can be freed only after it.
    curl_slist_free_all(headers);
    // The handle keeps the options pointing at this call's locals; clear them at once.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // Tested before the result code, which would report just a general write error.
    if (sink.overflow)
        return Error{"the reply is larger than " + std::to_string(request.maxReplyBytes) + " bytes"};
    if (rc != CURLE_OK)
        return Error{errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc))};
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return WebReply{static_cast<int>(status), std::move(sink.body)};
}

} // namespace

struct Web::Worker {
    struct Job {
        WebRequest request;
        WebCallback done;
    };

    // The alive flag is shared with the Web, so lambdas still in the queue can read it after both
    // objects are gone.
    AppContext& ctx;
    std::shared_ptr<bool> alive;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::optional<std::chrono::steady_clock::time_point> shutdownStarted; // the worker's own
    std::thread thread;

    Worker(AppContext& c, std::shared_ptr<bool> a) : ctx(c), alive(std::move(a))
    {
        // Started in the body, once the members that run() uses have been built.
        thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        // Blocks until run() has dealt with the queue. A request already in progress keeps its own
        // time limit.
        thread.join();
    }

    void push(Job job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void run()
    {
        initCurlOnce();
        CURL* curl = curl_easy_init();
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                // Waking with nothing queued means stopping, so remaining jobs are handled before
                // the thread ends.
                if (jobs.empty())
                    break;
                // Taken out under the lock and run without it, so push() need not wait for a
                // transfer.
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Writes still queued when the client goes (the game quitting) are sent, each
            // with a short time limit; nobody waits for their answers any more.
            if (stopping) {
                using Clock = std::chrono::steady_clock;
                if (!shutdownStarted)
                    shutdownStarted = Clock::now();
                // Past the whole shutdown's limit what is left is dropped.
                if (Clock::now() - *shutdownStarted > std::chrono::duration<double>(SHUTDOWN_LIMIT))
                    break;
                // Shortens but never extends: 10 seconds become 1, while 0.5 stays.
                job.request.timeoutSeconds = std::min(job.request.timeoutSeconds, SHUTDOWN_TIMEOUT);
                job.request.connectTimeoutSeconds = std::min(job.request.connectTimeoutSeconds, SHUTDOWN_TIMEOUT);
            }
            // Without a handle each job still gets an error reply, so callers hear back and the
            // pending count goes down.
            Result<WebReply> result = curl ? perform(curl, job.request) : Result<WebReply>(Error{"no HTTP client"});
            // The flag is read and cleared on the main thread only.
            ctx.post([alive = alive, done = std::move(job.done), result = std::move(result)] {
                if (*alive && done)
                    done(result);
            });
        }
        if (curl)
            curl_easy_cleanup(curl);
    }
};

Web::Web(AppContext& ctx) : mCtx(ctx), mAlive(std::make_shared<bool>(true))
{
    mWorker = std::make_unique<Worker>(ctx, mAlive);
}

Web::~Web()
{
    *mAlive = false;
    // The flag is already false here, so results posted while the worker drains its queue are
    // dropped.
    mWorker.reset();
}

void Web::send(WebRequest request, WebCallback done)
{
    // Not atomic: call send() on the thread that runs the posted callbacks, where the count goes
    // down again.
    ++mPending;
    // The count lives as long as this object; a callback dropped with it never runs.
    int* pending = &mPending;
    std::shared_ptr<bool> alive = mAlive;
    mWorker->push(Worker::Job{std::move(request), [pending, alive, done = std::move(done)](const Result<WebReply>& r) {
                                  // Must come before the count is touched, since the pointer leads
                                  // into a Web that may no longer exist.
                                  if (!*alive)
                                      return;
                                  // Lowered before the callback, so pending() called from inside
                                  // it no longer includes this request. It goes down even when the
                                  // caller gave no callback.
                                  --*pending;
                                  if (done)
                                      done(r);
                              }});
}

void Web::get(const std::string& url, WebCallback done)
{
    WebRequest r;
    r.url = url;
    send(std::move(r), std::move(done));
}

void Web::post(const std::string& url, std::string body, std::vector<std::pair<std::string, std::string>> headers,
               WebCallback done)
{
    WebRequest r;
    r.method = WebRequest::Method::Post;
    r.url = url;
    r.body = std::move(body);
    r.headers = std::move(headers);
    send(std::move(r), std::move(done));
}

// Blocks the caller until the reply or a time-out. It uses a handle of its own, so it shares
// neither the worker's connection nor the pending count.
Result<WebReply> Web::fetchNow(const WebRequest& request)
{
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return Error{"no HTTP client"};
    Result<WebReply> r = perform(curl, request);
    curl_easy_cleanup(curl);
    return r;
}

} // namespace mindi
