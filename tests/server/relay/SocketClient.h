// The socket tests' client of the table relay, and a plain HTTP GET.
#pragma once

#include "RelayWire.h"
#include "WsTestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace mindi::relay::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

struct RelayWireVocabulary {
    using Operation = relay::Operation;
    using Event = relay::Event;
    static std::string encode(const Operation& op) { return relay::encode(op); }
    static std::optional<Event> decode(std::string_view bytes)
    {
        auto ev = decodeEvent(bytes);
        if (!ev)
            return std::nullopt;
        return std::move(*ev.value);
    }
};

// Connects and upgrades at the relay's path; throws when that fails.
class SocketClient : public mindi::test::WsTestClient<RelayWireVocabulary> {
public:
    explicit SocketClient(std::uint16_t port) : WsTestClient(port, "/") {}
};

// One plain HTTP GET; the status and body.
inline std::pair<int, std::string> httpGet(std::uint16_t port, const std::string& target)
{
    namespace http = beast::http;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1");
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return {static_cast<int>(res.result_int()), res.body()};
}

} // namespace mindi::relay::test
