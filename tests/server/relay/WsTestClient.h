// A blocking WebSocket client for the socket tests, for either of the relay's two vocabularies
// (the table relay's and the chat's): it sends operations and waits (with a deadline) for
// events, keeping the ones it was not waiting for. `Wire` names the vocabulary: its Operation
// and Event types, encode(operation) and decode(frame) -> optional event.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace mindi::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

template <typename Wire>
class WsTestClient {
public:
    using Operation = typename Wire::Operation;
    using Event = typename Wire::Event;

    // Connects and upgrades at `path`; `error` is set (and nothing else works) when that fails.
    // A small `receiveBuffer` makes a reader that falls behind quickly.
    WsTestClient(std::uint16_t port, const char* path, beast::error_code& error, int receiveBuffer = 0) : mWs(mIo)
    {
        connect(port, path, error, receiveBuffer);
    }
    // The same, throwing when the connection or the upgrade fails.
    WsTestClient(std::uint16_t port, const char* path) : mWs(mIo)
    {
        beast::error_code error;
        connect(port, path, error, 0);
        if (error)
            throw beast::system_error(error);
    }

    void send(const Operation& op) { sendRaw(Wire::encode(op)); }
    void sendRaw(const std::string& bytes, bool binary = true)
    {
        mWs.binary(binary);
        beast::error_code ec;
        mWs.write(boost::asio::buffer(bytes), ec);
        mWs.binary(true);
    }
    // Bytes straight onto the socket, for frames the WebSocket stream would never write.
    void sendBytes(const std::string& bytes)
    {
        beast::error_code ec;
        boost::asio::write(beast::get_lowest_layer(mWs).socket(), boost::asio::buffer(bytes), ec);
    }
    websocket::stream<beast::tcp_stream>& stream() { return mWs; }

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
        for (auto it = mHeld.begin(); it != mHeld.end(); ++it)
            if (auto* t = std::get_if<T>(&*it)) {
                T out = std::move(*t);
                mHeld.erase(it);
                return out;
            }
        while (auto e = readOne(deadline)) {
            if (auto* t = std::get_if<T>(&*e))
                return std::move(*t);
            mHeld.push_back(std::move(*e));
        }
        return std::nullopt;
    }

    bool closed() const { return mClosed; }
    websocket::close_reason closeReason() const { return mWs.reason(); }

private:
    void connect(std::uint16_t port, const char* path, beast::error_code& error, int receiveBuffer)
    {
        auto& socket = beast::get_lowest_layer(mWs).socket();
        if (receiveBuffer > 0) {
            socket.open(tcp::v4(), error);
            if (!error)
                socket.set_option(boost::asio::socket_base::receive_buffer_size(receiveBuffer), error);
        }
        if (!error)
            socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), error);
        if (!error)
            mWs.handshake("127.0.0.1", path, error);
        mClosed = static_cast<bool>(error);
        mWs.binary(true);
    }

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
        auto ev = Wire::decode(std::string_view(static_cast<const char*>(data.data()), data.size()));
        if (!ev)
            mClosed = true;
        return ev;
    }

    boost::asio::io_context mIo;
    websocket::stream<beast::tcp_stream> mWs;
    beast::flat_buffer mBuffer;
    std::deque<Event> mHeld;
    bool mClosed = false;
};

} // namespace mindi::test
