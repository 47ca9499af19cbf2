// One client connection: reads HTTP/1.1 requests one after another (keep-alive), passes each
// to the worker pool and writes its answer; exactly one read or write in flight. A request
// that is too big, malformed or too slow ends the connection after a short error answer.
#pragma once

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace mindi::backend {

class Server;
struct ApiResponse;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(boost::asio::ip::tcp::socket socket, Server& server);
    ~Session();

    void start();
    // Called on the session's strand when the service stops.
    void onStop();
    boost::asio::any_io_executor executorForStop() { return mStream.get_executor(); }

private:
    void doRead();
    void onHeader(boost::beast::error_code ec, size_t bytes);
    void onRead(boost::beast::error_code ec, size_t bytes);
    void dispatch();
    void reply(int status, std::string body, const char* contentType, bool close);
    void onWrite(bool close, boost::beast::error_code ec, size_t bytes);
    void finish(int operation, const ApiResponse& response);

    boost::beast::tcp_stream mStream;
    boost::beast::flat_buffer mBuffer;
    Server& mServer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> mParser;
    boost::beast::http::request<boost::beast::http::string_body> mRequest;
    std::shared_ptr<boost::beast::http::response<boost::beast::http::string_body>> mResponse;
    std::chrono::steady_clock::time_point mStarted;
    bool mReading = false;
    bool mClosedForStop = false;
};

} // namespace mindi::backend
