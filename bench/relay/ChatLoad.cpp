// mindi-chat-load: a load client of the relay's chat endpoint. It opens many chat connections
// (each its own user, with a ticket signed by the account service's key), puts them in
// channels, and publishes at a steady rate, timing every delivery from the publish to its
// arrival at each receiver. Two shapes:
//   --mode fanout  every connection in one channel (the friends channel), one line at a time
//                  reaching all of them;
//   --mode rooms   rooms of four, each line reaching the four at its table.
// With --relay-pid the relay's CPU time over the measured window is read from /proc and given
// per delivery, and its resident memory per connection once every connection is in its channel.
//
//   mindi-chat-load --port P --key-file F [--mode fanout|rooms] [--clients N] [--rate MSGS_PER_S]
//                   [--seconds S] [--warmup S] [--threads T] [--relay-pid PID]
#include "ChatWire.h"
#include "Ticket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace mindi;

namespace {

// Publisher and receiver live in this one process and read the same monotonic clock, so a stamp
// can be subtracted from an arrival time directly, and a change of the system time cannot disturb
// it.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The state that crosses threads, hence the atomics. The workers raise ready and failed, which
// main polls while connecting; main sets measuring, which the workers check on each line that
// arrives.
struct Shared {
    std::atomic<int> ready{0};
    std::atomic<int> failed{0};
    std::atomic<bool> measuring{false};
    std::atomic<std::uint64_t> sent{0};
};

class Client;

// One thread and its connections; their latencies are its own, so nothing is locked.
struct Worker {
    // The hint of 1 fits the single thread that runs this context. Handlers of one worker
    // therefore never overlap, and its clients need neither locks nor strands.
    asio::io_context io{1};
    std::vector<std::shared_ptr<Client>> clients;
    // Written only by the worker's own thread; main reads it after joining that thread.
    std::vector<std::int32_t> latenciesUs;
    std::uint64_t received = 0;
    std::thread thread;
};

// One connection, moved along by its own completions: connect, handshake, authenticate, subscribe,
// then read until an error. Each pending handler holds a shared_ptr to the client, so the object
// cannot go away under an operation. Once the threads run, its state may be touched only from its
// worker's thread.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(Worker& worker, Shared& shared, std::string ticket, std::string channel)
        : mWorker(worker), mShared(shared), mWs(worker.io), mTicket(std::move(ticket)), mChannel(std::move(channel))
    {}

    // The client must already be owned by a shared_ptr, or shared_from_this throws. The call only
    // queues the connect; nothing moves until the worker's io_context runs.
    void start(const tcp::endpoint& at)
    {
        auto self = shared_from_this();
        beast::get_lowest_layer(mWs).async_connect(at, [self](beast::error_code ec) {
            if (ec)
                return self->failed("connect: " + ec.message());
            self->mWs.binary(true);
            self->mWs.async_handshake("127.0.0.1", "/chat", [self](beast::error_code e) {
                if (e)
                    return self->failed("handshake: " + e.message());
                // Only the ticket is sent here. The subscription waits for the relay's answer,
                // which the read loop passes to onEvent.
                self->send(chat::encode(chat::Operation{chat::OpAuthenticate{self->mTicket}}));
                self->read();
            });
        });
    }

    // Publishes one line stamped with the time it left.
    void publish() { send(chat::encode(chat::Operation{chat::OpPublish{mChannel, std::to_string(nowNs())}})); }

private:
    // A dead connection can fail its read and its write alike, so only the first failure counts;
    // otherwise ready + failed could reach the client total too early. The first five failures
    // over all clients are printed, so a relay that is down does not flood the terminal.
    void failed(const std::string& what)
    {
        if (mFailed)
            return;
        mFailed = true;
        if (mShared.failed++ < 5)
            std::fprintf(stderr, "mindi-chat-load: %s\n", what.c_str());
    }

    // Each completion starts the next read, so there is one read outstanding at a time. An error
    // returns without starting another, which ends the loop.
    void read()
    {
        auto self = shared_from_this();
        mWs.async_read(mBuffer, [self](beast::error_code ec, std::size_t) {
            if (ec)
                return self->failed("read: " + ec.message());
            auto data = self->mBuffer.cdata();
            auto ev = chat::decodeEvent(std::string_view(static_cast<const char*>(data.data()), data.size()));
            // Emptied after decoding, so the next message starts at the front of the buffer and is
            // not appended to this one.
            self->mBuffer.consume(self->mBuffer.size());
            // A frame that does not decode is skipped and reading goes on.
            if (ev)
                self->onEvent(*ev.value);
            self->read();
        });
    }

    void onEvent(const chat::Event& ev)
    {
        if (std::holds_alternative<chat::EvAuthenticated>(ev)) {
            send(chat::encode(chat::Operation{chat::OpSubscribe{{mChannel}, 0}}));
        } else if (std::holds_alternative<chat::EvSubscribed>(ev)) {
            // Counted on the relay's confirmation, not when the request is sent, so a ready client
            // is known to be in its channel.
            ++mShared.ready;
        } else if (const auto* m = std::get_if<chat::EvMessages>(&ev)) {
            // Read once per event, so lines that arrive together share one arrival time and the
            // loop below adds nothing to their latency.
            std::int64_t now = nowNs();
            for (const std::string& t : m->texts) {
                std::int64_t sent = 0;
                std::from_chars(t.data(), t.data() + t.size(), sent);
                // The arrival decides whether a line counts: one sent in the warm-up but received
                // inside the window is included, and one that arrives after the window is not.
                if (mShared.measuring) {
                    // Nanoseconds to whole microseconds, rounded down: 2,345,678 ns is stored as
                    // 2345.
                    mWorker.latenciesUs.push_back(static_cast<std::int32_t>((now - sent) / 1000));
                    ++mWorker.received;
                }
            }
        } else if (const auto* d = std::get_if<chat::EvDisconnected>(&ev)) {
            failed("disconnected: " + d->reason);
        }
    }

    // Beast permits one write at a time on a stream, so frames queue here. A write is started only
    // when the queue was empty; otherwise the completion of the current write picks the new frame
    // up.
    void send(std::string frame)
    {
        mOut.push_back(std::move(frame));
        if (mOut.size() == 1)
            writeNext();
    }
    // The front frame stays in the queue until its write completes, because the buffer points into
    // that string; a deque's push_back leaves existing elements where they are. After an error the
    // frame is not removed, so the queue never returns to size 1 and no further write is started.
    void writeNext()
    {
        auto self = shared_from_this();
        mWs.async_write(asio::buffer(mOut.front()), [self](beast::error_code ec, std::size_t) {
            if (ec)
                return self->failed("write: " + ec.message());
            self->mOut.pop_front();
            if (!self->mOut.empty())
                self->writeNext();
        });
    }

    Worker& mWorker;
    Shared& mShared;
    websocket::stream<beast::tcp_stream> mWs;
    beast::flat_buffer mBuffer;
    std::deque<std::string> mOut;
    std::string mTicket;
    std::string mChannel;
    bool mFailed = false;
};

// User plus system time the process has used so far, so callers take the difference of two
// readings. 250 + 50 ticks at 100 ticks a second give 3.0. Without a pid, or when the line cannot
// be parsed, the result is 0.
double cpuSeconds(int pid)
{
    if (pid <= 0)
        return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The process name stands in parentheses and may itself contain spaces or a ')', so fields are
    // counted from the last one. Skipping two characters lands on field 3, which is why the loop
    // starts at 3.
    auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The relay's resident memory in kB (0 when unknown).
long rssKb(int pid)
{
    if (pid <= 0)
        return 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // Only a line that begins with the label matches. stol skips the padding and stops at the
    // unit, so "VmRSS:   5120 kB" gives 5120.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Accepts the text only if all of it is a number within the limits: "12x" fails because parsing
// stops before the end, and an empty string fails outright. out may already have been changed when
// the result is false.
bool number(const char* text, long long min, long long max, long long& out)
{
    std::string_view s(text);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && out >= min && out <= max;
}

int usage(const char* why)
{
    std::fprintf(stderr,
                 "mindi-chat-load: %s\nusage: mindi-chat-load --port P --key-file F [--mode fanout|rooms] "
                 "[--clients N] [--rate MSGS_PER_S] [--seconds S] [--warmup S] [--threads T] [--relay-pid PID]\n",
                 why);
    return 2;
}

} // namespace

// Runs in fixed phases: parse the options, create and connect the clients, wait until they are in
// their channels, send through a warm-up and a measured window, stop the threads, and only then
// merge the results.
int main(int argc, char** argv)
{
    long long port = 0, clients = 10'000, rate = 10, seconds = 10, warmup = 2, threads = 4, relayPid = 0;
    std::string keyFile, mode = "fanout";
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Options come strictly in pairs, so a last option without a value is refused before argv
        // is read past its end.
        if (i + 1 >= argc)
            return usage("every option takes a value");
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--port")
            ok = number(v, 1, 65535, port);
        else if (a == "--key-file")
            keyFile = v;
        else if (a == "--mode")
            mode = v, ok = mode == "fanout" || mode == "rooms";
        else if (a == "--clients")
            ok = number(v, 4, 100'000, clients);
        else if (a == "--rate")
            ok = number(v, 1, 1'000'000, rate);
        else if (a == "--seconds")
            ok = number(v, 1, 3600, seconds);
        else if (a == "--warmup")
            ok = number(v, 0, 600, warmup);
        else if (a == "--threads")
            ok = number(v, 1, 64, threads);
        else if (a == "--relay-pid")
            ok = number(v, 1, 1 << 30, relayPid);
        else
            return usage(("unknown option " + std::string(a)).c_str());
        if (!ok)
            return usage(("bad value for " + std::string(a)).c_str());
    }
    if (port == 0 || keyFile.empty())
        return usage("--port and --key-file are needed");
    auto key = backend::TicketSigner::loadKey(keyFile);
    if (!key)
        return usage(key.error().c_str());
    backend::TicketSigner signer(*key);

    // Read before any connection is opened, so the later difference is the memory that the
    // connections added.
    long rssBefore = rssKb(static_cast<int>(relayPid));
    Shared shared;
    std::vector<std::unique_ptr<Worker>> workers;
    // Clients keep references to their worker, so workers are held by pointer and stay put while
    // the vector grows.
    for (long long t = 0; t < threads; ++t)
        workers.push_back(std::make_unique<Worker>());
    tcp::endpoint at(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(port));
    std::int64_t expiry = static_cast<std::int64_t>(std::time(nullptr)) + 3600;
    // Rounds down so that every room is full: 10 clients become 8. The option's minimum of 4
    // leaves at least one room.
    if (mode == "rooms")
        clients -= clients % 4;
    std::vector<std::shared_ptr<Client>> all;
    for (long long i = 0; i < clients; ++i) {
        // Clients are dealt to the workers in turn. The pacer finds a client's worker again with
        // the same modulus, so the two must change together.
        Worker& w = *workers[static_cast<std::size_t>(i % threads)];
        // Four consecutive clients share a room: 0 to 3 are in room 0 and client 7 is in room 1.
        // The pacer's seat arithmetic depends on this layout.
        std::string channel = mode == "fanout" ? "friends_Mindi1" : "roomChat_MindiLoad_" + std::to_string(i / 4);
        auto c = std::make_shared<Client>(w, shared, signer.issue({i + 1, "LOAD" + std::to_string(i), expiry}),
                                          channel);
        w.clients.push_back(c);
        all.push_back(c);
        c->start(at);
    }
    // The threads start only after all clients are created and queued, so the setup above touches
    // the workers without locking.
    for (auto& w : workers)
        w->thread = std::thread([&io = w->io] {
            // Keeps run() from returning when a worker has nothing pending, for instance one that
            // was given no clients. The loop therefore ends through io.stop().
            auto guard = asio::make_work_guard(io);
            io.run();
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends as soon as each client has either subscribed or failed, and after 60 seconds at the
    // latest.
    while (shared.ready + shared.failed < clients && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("mode %s: %d of %lld connections in their channels (%d failed)\n", mode.c_str(), shared.ready.load(),
                clients, shared.failed.load());
    if (shared.ready < clients)
        return 1;
    long rssReady = rssKb(static_cast<int>(relayPid));
    if (relayPid > 0)
        std::printf("relay rss kB: before %ld, in channels %ld: %.2f KB per connection\n", rssBefore, rssReady,
                    static_cast<double>(rssReady - rssBefore) / static_cast<double>(clients));

    // One sender at a time, round the connections, so no user nears its own message limit.
    std::atomic<bool> sending{true};
    std::thread pacer([&] {
        auto next = std::chrono::steady_clock::now();
        auto gap = std::chrono::nanoseconds(1'000'000'000LL / rate);
        std::size_t who = 0;
        while (sending) {
            // Each deadline is counted from the previous deadline, not from the wake-up, so a late
            // wake is made up by shorter sleeps and the average rate holds. At a rate of 10 the
            // gap is 100 ms.
            next += gap;
            std::this_thread::sleep_until(next);
            // Rooms: each line from the next room, and from the next seat on each pass.
            std::size_t pick = who % all.size();
            if (mode == "rooms") {
                // With 8 clients there are 2 rooms; who = 5 gives room 1 and seat (5 / 2) % 4 = 2,
                // hence client 6. Over 8 lines each client speaks once, and neighbouring lines go
                // to different rooms.
                std::size_t rooms = all.size() / 4, room = who % rooms, seat = (who / rooms) % 4;
                pick = room * 4 + seat;
            }
            auto c = all[pick];
            Worker& w = *workers[pick % static_cast<std::size_t>(threads)];
            // Publishing touches the client's unlocked write queue, so it is posted to the
            // worker's thread and not called from here. The captured pointer keeps the client
            // alive until then.
            asio::post(w.io, [c] { c->publish(); });
            ++shared.sent;
            ++who;
        }
    });
    // Lines already flow during the warm-up but are not recorded, so start-up effects stay out of
    // the figures.
    std::this_thread::sleep_for(std::chrono::seconds(warmup));
    double cpu0 = cpuSeconds(static_cast<int>(relayPid));
    shared.measuring = true;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    shared.measuring = false;
    double cpu1 = cpuSeconds(static_cast<int>(relayPid));
    // The sender stops first, then a short pause lets lines still under way arrive before the
    // contexts are stopped.
    sending = false;
    pacer.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto& w : workers)
        w->io.stop();
    // The latency vectors are not locked, so they may be read only once their threads have ended.
    for (auto& w : workers)
        w->thread.join();

    std::vector<std::int32_t> lat;
    std::uint64_t received = 0;
    for (auto& w : workers) {
        lat.insert(lat.end(), w->latenciesUs.begin(), w->latenciesUs.end());
        received += w->received;
    }
    std::sort(lat.begin(), lat.end());
    // Needs lat sorted. With 1000 samples p50 takes index 500; the index is capped at the last
    // element, and with no samples the result is 0.
    auto pct = [&](double p) {
        return lat.empty()
                   ? 0
                   : lat[std::min(lat.size() - 1, static_cast<std::size_t>(p * static_cast<double>(lat.size())))];
    };
    std::printf("deliveries %llu in %llds (%.0f/s), %.0f lines/s sent\n", static_cast<unsigned long long>(received),
                seconds, static_cast<double>(received) / static_cast<double>(seconds), static_cast<double>(rate));
    std::printf("delivery latency us: p50 %d p90 %d p99 %d p99.9 %d max %d\n", pct(0.5), pct(0.9), pct(0.99),
                pct(0.999), lat.empty() ? 0 : lat.back());
    // Left out when nothing was received, since the cost is divided by the deliveries. For
    // example, 0.5 s of CPU over a 10 s window is 5% of a core, and with 100,000 deliveries 5 us
    // each.
    if (relayPid > 0 && received > 0)
        std::printf("relay cpu: %.1f%% of a core, %.2f us per delivery\n",
                    100.0 * (cpu1 - cpu0) / static_cast<double>(seconds),
                    1e6 * (cpu1 - cpu0) / static_cast<double>(received));
    return 0;
}
