// The socket tests' client of the chat endpoint.
#pragma once

#include "ChatWire.h"
#include "WsTestClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace mindi::chat::test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

struct ChatWireVocabulary {
    using Operation = chat::Operation;
    using Event = chat::Event;
    static std::string encode(const Operation& op) { return chat::encode(op); }
    static std::optional<Event> decode(std::string_view bytes)
    {
        auto ev = decodeEvent(bytes);
        if (!ev)
            return std::nullopt;
        return std::move(*ev.value);
    }
};

class ChatSocketClient : public mindi::test::WsTestClient<ChatWireVocabulary> {
public:
    // Connects and upgrades at the chat path; `error` is set (and nothing else works) when that
    // fails. A small `receiveBuffer` makes a reader that falls behind quickly.
    ChatSocketClient(std::uint16_t port, beast::error_code& error, int receiveBuffer = 0)
        : WsTestClient(port, "/chat", error, receiveBuffer)
    {
    }

    // Waits for the status of `user` to become `status`.
    bool waitForStatus(const std::string& user, std::int32_t status)
    {
        while (auto s = waitFor<EvStatus>())
            if (s->user == user && s->status == status)
                return true;
        return false;
    }
};

} // namespace mindi::chat::test
