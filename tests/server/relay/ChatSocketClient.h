// A blocking WebSocket client of the chat endpoint for the socket tests: it sends operations
// and waits (with a deadline) for events, keeping the ones it was not waiting for.
#pragma once

#include "ChatWire.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace mindi::chat::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

class ChatSocketClient {
public:
    // Connects and upgrades; `error` is set (and nothing else works) when the upgrade fails.
    // A small `receiveBuffer` makes a reader that falls behind quickly.
    ChatSocketClient(std::uint16_t port, beast::error_code& error, int receiveBuffer = 0) : mWs(mIo)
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
            mWs.handshake("127.0.0.1", "/chat", error);
        mClosed = static_cast<bool>(error);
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

    // Reads until an event of type T arrives (the others are held), or the deadline passes.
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
    // Waits for the status of `user` to become `status`.
    bool waitForStatus(const std::string& user, std::int32_t status)
    {
        while (auto s = waitFor<EvStatus>())
            if (s->user == user && s->status == status)
                return true;
        return false;
    }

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

} // namespace mindi::chat::test
