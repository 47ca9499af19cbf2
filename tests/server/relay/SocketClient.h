// A blocking WebSocket client of the relay for the socket tests: it sends operations and waits
// (with a deadline) for events, keeping the ones it was not waiting for.
#pragma once

#include "RelayWire.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace mindi::relay::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

class SocketClient {
public:
    explicit SocketClient(std::uint16_t port) : mWs(mIo)
    {
        tcp::resolver resolver(mIo);
        beast::get_lowest_layer(mWs).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        mWs.handshake("127.0.0.1", "/");
        mWs.binary(true);
    }

    void send(const Operation& op) { sendRaw(encode(op)); }
    void sendRaw(const std::string& bytes, bool binary = true)
    {
        mWs.binary(binary);
        beast::error_code ec;
        mWs.write(boost::asio::buffer(bytes), ec);
        mWs.binary(true);
    }

    // The next event, or nothing when the deadline passes or the connection closed.
    std::optional<Event> next(std::chrono::milliseconds deadline = std::chrono::milliseconds(3000))
    {
        if (!mHeld.empty()) {
            Event e = std::move(mHeld.front());
            mHeld.pop_front();
            return e;
        }
        return readOne(deadline);
    }

    // Reads until an event of type T arrives; the others are held for `next`.
    template <typename T>
    std::optional<T> waitFor(std::chrono::milliseconds deadline = std::chrono::milliseconds(3000))
    {
        for (auto it = mHeld.begin(); it != mHeld.end(); ++it) {
            if (auto* t = std::get_if<T>(&*it)) {
                T out = std::move(*t);
                mHeld.erase(it);
                return out;
            }
        }
        while (true) {
            auto e = readOne(deadline);
            if (!e)
                return std::nullopt;
            if (auto* t = std::get_if<T>(&*e))
                return std::move(*t);
            mHeld.push_back(std::move(*e));
        }
    }

    // Bytes straight onto the socket, for frames the WebSocket stream would never write.
    void sendBytes(const std::string& bytes)
    {
        beast::error_code ec;
        boost::asio::write(beast::get_lowest_layer(mWs).socket(), boost::asio::buffer(bytes), ec);
    }
    websocket::stream<beast::tcp_stream>& stream() { return mWs; }

    bool closed() const { return mClosed; }
    websocket::close_reason closeReason() const { return mWs.reason(); }

private:
    std::optional<Event> readOne(std::chrono::milliseconds deadline)
    {
        if (mClosed)
            return std::nullopt;
        bool done = false;
        beast::error_code error;
        mBuffer.clear();
        mWs.async_read(mBuffer, [&](beast::error_code ec, std::size_t) {
            done = true;
            error = ec;
        });
        mIo.restart();
        mIo.run_for(deadline);
        if (!done) {
            beast::get_lowest_layer(mWs).cancel();
            mIo.restart();
            mIo.run();
            mClosed = true;
            return std::nullopt;
        }
        if (error) {
            mClosed = true;
            return std::nullopt;
        }
        auto data = mBuffer.cdata();
        auto ev = decodeEvent(std::string_view(static_cast<const char*>(data.data()), data.size()));
        if (!ev) {
            mClosed = true;
            return std::nullopt;
        }
        return std::move(*ev.value);
    }

    boost::asio::io_context mIo;
    websocket::stream<beast::tcp_stream> mWs;
    beast::flat_buffer mBuffer;
    std::deque<Event> mHeld;
    bool mClosed = false;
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
