/*
 * Runs a connection as a chain of callbacks: doRead, onHeader, onRead, dispatch, reply, onWrite
 * and back to doRead. A pending operation holds a shared pointer to the session, so a path that
 * starts no new operation lets it be destroyed. The state is handled on the stream's strand; API
 * calls run elsewhere and their answers are posted back to it before finish and reply. mReading
 * tells onStop whether the connection is waiting for input or busy with a request.
 */
#include "Session.h"

#include "Api.h"
#include "Server.h"

#include <nlohmann/json.hpp>

namespace mindi::backend {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

Session::Session(net::ip::tcp::socket socket, Server& server) : mStream(std::move(socket)), mServer(server)
{
    // The destructor takes this back. The server compares the count with maxConnections.
    mServer.metrics().connectionOpened();
}

Session::~Session()
{
    mServer.metrics().connectionClosed();
    mServer.sessionEnded(this);
}

void Session::start()
{
    // weak_from_this works only once a shared_ptr owns the object, so registration cannot happen
    // in the constructor.
    mServer.sessionStarted(this, weak_from_this());
    net::dispatch(mStream.get_executor(), [self = shared_from_this()] { self->doRead(); });
}

void Session::onStop()
{
    // An idle connection closes now; a busy one closes after its answer is written.
    if (mReading) {
        // A read that already finished may still be queued: it must not run the request now.
        mClosedForStop = true;
        // Closing the socket makes the pending read complete with an error, and its handler then
        // gives up its hold on the session.
        beast::error_code ec;
        mStream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
        mStream.socket().close(ec);
    }
}

void Session::doRead()
{
    if (mServer.stopping()) {
        beast::error_code ec;
        mStream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ec);
        return;
    }
    // A parser serves one message, so each request gets a new one. mBuffer is kept, since it may
    // already contain the first bytes of the next request.
    mParser.emplace();
    mParser->body_limit(mServer.options().bodyLimit);
    mParser->header_limit(16 * 1024);
    // One deadline covers an idle keep-alive and a request that trickles in.
    mStream.expires_after(std::chrono::seconds(mServer.options().requestTimeout));
    mReading = true;
    http::async_read_header(mStream, mBuffer, *mParser,
                            beast::bind_front_handler(&Session::onHeader, shared_from_this()));
}

void Session::onHeader(beast::error_code ec, size_t bytes)
{
    // The parser is already done when a request has no body; reading further would wait for data
    // that is not coming.
    if (ec || mClosedForStop || mParser->is_done()) {
        onRead(ec, bytes);
        return;
    }
    // A client that asks before sending its body is told to go on at once, not after its own wait.
    if (beast::iequals(mParser->get()[http::field::expect], "100-continue")) {
        // async_write only refers to the message, so the handler captures cont to keep it alive
        // until the write ends.
        auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
        http::async_write(mStream, *cont, [self = shared_from_this(), cont](beast::error_code wec, size_t) {
            if (wec) {
                self->onRead(wec, 0);
                return;
            }
            http::async_read(self->mStream, self->mBuffer, *self->mParser,
                             beast::bind_front_handler(&Session::onRead, self));
        });
        return;
    }
    http::async_read(mStream, mBuffer, *mParser, beast::bind_front_handler(&Session::onRead, shared_from_this()));
}

void Session::onRead(beast::error_code ec, size_t)
{
    // From here the session counts as busy: onStop leaves the socket open so that the answer can
    // still be written.
    mReading = false;
    if (mClosedForStop)
        return;
    // The client has gone, or the deadline passed: nothing is answered, and with no new operation
    // the session ends.
    if (ec == http::error::end_of_stream || ec == net::error::operation_aborted || ec == beast::error::timeout ||
        ec == net::error::connection_reset || ec == net::error::eof) {
        beast::error_code ignored;
        mStream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
        return;
    }
    if (ec) {
        int status = ec == http::error::body_limit || ec == http::error::header_limit ? 413 : 400;
        ApiError e{ErrorCode::InvalidRequest,
                   status == 413 ? "The request is larger than this service accepts" : "The request is not valid HTTP",
                   {},
                   status};
        // finish measures from mStarted, which would otherwise still hold the time of the previous
        // request.
        mStarted = std::chrono::steady_clock::now();
        ApiResponse r = Api::errorResponse(e);
        // No operation is known yet, hence -1. The reply closes the connection because after a
        // parse error the start of the next request cannot be found.
        finish(-1, r);
        reply(r.status, std::move(r.body), "application/json", true);
        return;
    }
    // mRequest keeps the message until the next one is read, so the worker can use its body
    // without a copy.
    mRequest = mParser->release();
    mStarted = std::chrono::steady_clock::now();
    mServer.touch();
    dispatch();
}

void Session::dispatch()
{
    std::string_view target(mRequest.target().data(), mRequest.target().size());
    bool close = !mRequest.keep_alive();
    // Answered on the strand without admitRequest, so both still respond when the worker queue is
    // full.
    if (mRequest.method() == http::verb::get && (target == "/health" || target == "/metrics")) {
        if (target == "/health")
            reply(200, "{\"status\":\"ok\"}", "application/json", close);
        else
            reply(200, mServer.metrics().render(), "text/plain; version=0.0.4", close);
        return;
    }
    if (mRequest.method() == http::verb::get && StaticFiles::handles(target)) {
        StaticReply r = mServer.staticFiles().serve(target);
        reply(r.status, std::move(r.body), r.contentType, close);
        return;
    }
    if (mServer.options().manualClock && mRequest.method() == http::verb::post && target == "/Test/SetTime") {
        // With exceptions turned off, bad JSON yields a discarded value that is not an object and
        // so ends in the 400 answer.
        auto j = nlohmann::json::parse(mRequest.body(), nullptr, false);
        if (j.is_object() && j.contains("Now") && j["Now"].is_number_integer()) {
            mServer.clock().setManual(j["Now"].get<int64_t>());
            reply(200, "{\"code\":200,\"status\":\"OK\",\"data\":{}}", "application/json", close);
        } else {
            reply(400, "{}", "application/json", close);
        }
        return;
    }
    int op = Api::operationIndex(target);
    if (op < 0 || mRequest.method() != http::verb::post) {
        ApiError e{ErrorCode::InvalidRequest,
                   op < 0 ? "No such operation" : "Operations are called with POST",
                   {},
                   op < 0 ? 404 : 405};
        ApiResponse r = Api::errorResponse(e);
        finish(op, r);
        reply(r.status, std::move(r.body), "application/json", close);
        return;
    }
    // Past this point both ways of answering, grouped login and worker, must call requestDone
    // once.
    if (!mServer.admitRequest()) {
        ApiResponse r = Api::errorResponse(unavailable());
        finish(op, r);
        reply(r.status, std::move(r.body), "application/json", close);
        return;
    }
    if (op == Api::loginOperation() && mServer.options().groupLogins) {
        mServer.logins().submit(mRequest.body(), [self = shared_from_this(), op, close](ApiResponse r) {
            self->mServer.requestDone();
            net::post(self->mStream.get_executor(), [self, op, close, r = std::move(r)]() mutable {
                self->finish(op, r);
                self->reply(r.status, std::move(r.body), "application/json", close);
            });
        });
        return;
    }
    std::string auth(mRequest["X-Authorization"]);
    net::post(mServer.workers(), [self = shared_from_this(), op, auth = std::move(auth), close] {
        ApiResponse r = self->mServer.api().handle(op, self->mRequest.body(), auth);
        // The slot is given back before the answer is written; a stopping server still waits for
        // the answer because the session stays registered.
        self->mServer.requestDone();
        net::post(self->mStream.get_executor(), [self, op, close, r = std::move(r)]() mutable {
            self->finish(op, r);
            self->reply(r.status, std::move(r.body), "application/json", close);
        });
    });
}

void Session::finish(int operation, const ApiResponse& response)
{
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStarted).count();
    mServer.metrics().record(operation, !response.ok(), seconds);
}

void Session::reply(int status, std::string body, const char* contentType, bool close)
{
    // Checked when answering, so a stop that began while the request was being worked on also ends
    // the connection.
    close = close || mServer.stopping();
    mResponse = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), 11);
    mResponse->set(http::field::server, "mindi-backend");
    mResponse->set(http::field::content_type, contentType);
    mResponse->keep_alive(!close);
    mResponse->body() = std::move(body);
    // Derives Content-Length from the body, so it has to follow the body assignment.
    mResponse->prepare_payload();
    mStream.expires_after(std::chrono::seconds(mServer.options().requestTimeout));
    http::async_write(mStream, *mResponse, beast::bind_front_handler(&Session::onWrite, shared_from_this(), close));
}

void Session::onWrite(bool close, beast::error_code ec, size_t)
{
    // The write has ended, so the response it referred to may now be released.
    mResponse.reset();
    if (ec)
        return;
    if (close) {
        beast::error_code ignored;
        mStream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
        return;
    }
    doRead();
}

} // namespace mindi::backend
