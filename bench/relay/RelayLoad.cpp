// mindi-relay-load: a load client for the relay. It opens many WebSocket connections, seats
// them at tables of four and plays the table's message pattern over and over: the player on
// turn sends a discard to all, the three players who are not the master send an
// acknowledgement to the master, and the master sends the next turn to all. Every message
// carries its send time, so each delivery's latency is measured on arrival.
//
// The protocol sits behind ProtocolAdapter, so the same tables can be pointed at another relay
// server for side-by-side runs by adding an adapter for that server's frames.
//
//   mindi-relay-load --port P [--host 127.0.0.1] [--players N] [--threads T] [--think MS]
//                    [--seconds S] [--warmup S] [--relay-pid PID] [--adapter mindi]
// With --relay-pid the relay's CPU time and resident memory are read from /proc for the
// figures per delivered message and per connection.
#include "RelayWire.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace mindi::relay;

namespace {

// Send and receive times both come from this process's monotonic clock, so a latency is a plain
// difference that needs no clock agreement with the relay and does not jump when the system time
// is set.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the protocol seam ----

struct Incoming {
    // Tells which of the fields below are filled in; the rest keep their defaults. Other covers
    // events the load client does not act on.
    enum class Kind { Connected, Joined, ActorJoined, Message, Failed, Disconnected, Other } kind = Kind::Other;
    int actor = 0;  // Joined: our actor number
    int master = 0; // Joined: the master
    int sender = 0; // Message
    std::string payload;
    std::string text; // Failed, Disconnected
};

// Builds outgoing frames as strings and turns incoming ones into Incoming. One instance is shared
// by all workers and called from their threads without a lock, so an adapter must not keep
// unguarded mutable state.
class ProtocolAdapter {
public:
    virtual ~ProtocolAdapter() = default;
    virtual const char* name() const = 0;
    virtual std::string path() const { return "/"; }
    virtual bool binary() const { return true; }
    virtual std::string connect(const std::string& nickname) = 0;
    virtual std::string createRoom(const std::string& room, int maxPlayers) = 0;
    virtual std::string joinRoom(const std::string& room) = 0;
    // The payload is opaque to the adapter: it must arrive unchanged in Incoming::payload at the
    // receivers, since the send time travels inside it.
    virtual std::string sendToAll(std::string payload) = 0;
    virtual std::string sendToMaster(std::string payload) = 0;
    virtual Incoming parse(std::string_view frame) = 0;
};

class MindiAdapter final : public ProtocolAdapter {
public:
    const char* name() const override { return "mindi"; }
    std::string connect(const std::string& nickname) override { return encode(Operation{OpConnect{"load", nickname}}); }
    std::string createRoom(const std::string& room, int maxPlayers) override
    {
        OpCreateRoom op;
        op.name = room;
        // The count is narrowed to eight bits, so callers must stay within 255; the tables here
        // pass 4.
        op.maxPlayers = static_cast<std::uint8_t>(maxPlayers);
        op.properties = {{"table", 3}, {"mode", -1}, {"bet", 100}};
        op.lobbyName = "pri";
        op.lobbyType = LobbyType::Sql;
        return encode(Operation{op});
    }
    std::string joinRoom(const std::string& room) override { return encode(Operation{OpJoinRoom{room, {}}}); }
    std::string sendToAll(std::string payload) override
    {
        return encode(Operation{OpRaiseMessage{MessageTarget::All, std::move(payload)}});
    }
    std::string sendToMaster(std::string payload) override
    {
        return encode(Operation{OpRaiseMessage{MessageTarget::MasterClient, std::move(payload)}});
    }
    // The result owns its strings, which lets the caller drop the read buffer as soon as this
    // returns. A frame that does not decode is reported as Failed with the decoder's description,
    // the same kind as an operation the relay refuses.
    Incoming parse(std::string_view frame) override
    {
        Incoming in;
        auto ev = decodeEvent(frame);
        if (!ev) {
            in.kind = Incoming::Kind::Failed;
            in.text = describe(ev.error);
            return in;
        }
        // An event type without a branch here leaves kind at Other, so it is ignored by the player
        // rather than treated as an error.
        std::visit(
            [&](auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, EvConnected>) {
                    in.kind = Incoming::Kind::Connected;
                } else if constexpr (std::is_same_v<T, EvJoined>) {
                    in.kind = Incoming::Kind::Joined;
                    in.actor = e.actorNumber;
                    in.master = e.master;
                } else if constexpr (std::is_same_v<T, EvActorJoined>) {
                    in.kind = Incoming::Kind::ActorJoined;
                } else if constexpr (std::is_same_v<T, EvMessage>) {
                    in.kind = Incoming::Kind::Message;
                    in.sender = e.sender;
                    // Moving is possible because the decoded event is a local of parse; it takes
                    // the bytes over without a second copy.
                    in.payload = std::move(e.payload);
                } else if constexpr (std::is_same_v<T, EvOperationFailed>) {
                    in.kind = Incoming::Kind::Failed;
                    in.text = e.message;
                } else if constexpr (std::is_same_v<T, EvDisconnected>) {
                    in.kind = Incoming::Kind::Disconnected;
                    in.text = e.reason;
                }
            },
            *ev.value);
        return in;
    }
};

// ---- the table's messages (the load client's own payloads) ----

enum class Step : std::int32_t { Discard = 1, Ack = 2, Turn = 3 };

// Packs the step, a player number and the send time into five arguments. The time is split into
// two 32-bit halves because the arguments used here are 32-bit integers: 5,000,000,000 ns travels
// as high 1 and low 705,032,704. parsePayload reads the same positions, so the two must change
// together.
std::string tablePayload(Step step, int player, std::int64_t sentNs)
{
    // Indexed by the numeric value of Step, which starts at 1; the empty first entry fills slot 0.
    // A new step needs its name at the matching position.
    static const char* NAMES[] = {"", "discardCardRPC", "ackPlayerDiscardRPC", "setTurnRPC"};
    TableMessage m{NAMES[static_cast<int>(step)],
                   {player, std::string("H10"), static_cast<std::int32_t>(sentNs >> 32),
                    static_cast<std::int32_t>(sentNs & 0xffffffff), static_cast<std::int32_t>(step)}};
    return encodeTableMessage(m);
}

struct ParsedPayload {
    Step step;
    int player;
    std::int64_t sentNs;
};

// Gives nothing for bytes that do not decode, a different argument count or a wrong type in a
// position it reads. The string argument is not checked, and neither is the range of the step;
// onMessage's switch does nothing for an unlisted value.
std::optional<ParsedPayload> parsePayload(std::string_view bytes)
{
    auto m = decodeTableMessage(bytes);
    if (!m || m.value->args.size() != 5)
        return std::nullopt;
    auto& a = m.value->args;
    auto* player = std::get_if<std::int32_t>(&a[0]);
    auto* hi = std::get_if<std::int32_t>(&a[2]);
    auto* lo = std::get_if<std::int32_t>(&a[3]);
    auto* step = std::get_if<std::int32_t>(&a[4]);
    if (!player || !hi || !lo || !step)
        return std::nullopt;
    // The low half must go through uint32 before widening. For 3,000,000,000 ns it is stored as
    // -1,294,967,296; widened directly, its sign bits would overwrite the high half.
    std::int64_t sent = (static_cast<std::int64_t>(*hi) << 32) | static_cast<std::uint32_t>(*lo);
    return ParsedPayload{static_cast<Step>(*step), *player, sent};
}

// Log-linear histogram of microseconds: exact below 1 ms in 1 µs steps, then 64 steps per
// power of two.
class Histogram {
public:
    // 1000 buckets for 0 to 999 µs, then 24 doublings of 64 steps each, reaching 1000 * 2^24 µs or
    // about 4.7 hours. merge, index and upper all rely on this layout.
    Histogram() : mBuckets(1000 + 64 * 24, 0) {}
    void add(std::int64_t us)
    {
        // A negative difference is counted as zero, as it would otherwise become a huge index.
        ++mBuckets[index(std::max<std::int64_t>(0, us))];
        ++mCount;
        mMax = std::max(mMax, us);
    }
    // Adds bucket by bucket, which is valid because every histogram has the same size and bounds.
    void merge(const Histogram& o)
    {
        for (std::size_t i = 0; i < mBuckets.size(); ++i)
            mBuckets[i] += o.mBuckets[i];
        mCount += o.mCount;
        mMax = std::max(mMax, o.mMax);
    }
    std::uint64_t count() const { return mCount; }
    std::int64_t max() const { return mMax; }
    // Walks the buckets until it has passed the sample of rank ceil(p * count), so the median of 5
    // samples is the third. It returns the upper edge of that bucket: a lone sample of 7 µs reads
    // as 8, and a percentile can therefore lie slightly above max().
    double percentile(double p) const
    {
        if (mCount == 0)
            return 0;
        auto want = static_cast<std::uint64_t>(std::ceil(p * static_cast<double>(mCount)));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < mBuckets.size(); ++i) {
            seen += mBuckets[i];
            if (seen >= want)
                return upper(i);
        }
        return static_cast<double>(mMax);
    }

private:
    // Needs a value of zero or more, which add ensures. For 3000 µs the octave is 1 (2 to 4 ms),
    // the fraction is 3000 / 2000 - 1 = 0.5, and the bucket is 1000 + 64 + 32 = 1096.
    static std::size_t index(std::int64_t us)
    {
        if (us < 1000)
            return static_cast<std::size_t>(us);
        // The count of leading zeros is undefined for 0; the return above guarantees that us /
        // 1000 is at least 1 here.
        int octave = 63 - __builtin_clzll(static_cast<unsigned long long>(us / 1000)); // 0 for 1..2 ms
        double frac = static_cast<double>(us) / (1000.0 * std::pow(2.0, octave)) - 1.0;
        std::size_t i = 1000 + static_cast<std::size_t>(octave) * 64 + static_cast<std::size_t>(frac * 64);
        // Anything past the last octave is collected in the final bucket, while mMax still keeps
        // its true value.
        return std::min<std::size_t>(i, 1000 + 64 * 24 - 1);
    }
    // The inverse of index, giving the exclusive end of a bucket. Bucket 1096 is octave 1, step
    // 32, so it ends at 2000 * (1 + 33 / 64) = 2031.25 µs; above 1 ms the error is at most one
    // part in 64.
    static double upper(std::size_t i)
    {
        if (i < 1000)
            return static_cast<double>(i + 1);
        std::size_t octave = (i - 1000) / 64, step = (i - 1000) % 64;
        return 1000.0 * std::pow(2.0, static_cast<double>(octave)) * (1.0 + static_cast<double>(step + 1) / 64.0);
    }
    std::vector<std::uint64_t> mBuckets;
    std::uint64_t mCount = 0;
    std::int64_t mMax = 0;
};

// The state that crosses threads: workers raise the counters and the main thread polls them, while
// the main thread sets the two flags and the workers read them. They are atomic because no lock
// covers them.
struct Shared {
    // Raised when the relay confirms the connect operation, which is later than the WebSocket
    // handshake.
    std::atomic<int> ready{0};
    std::atomic<int> joined{0};
    // Connections lost in the TCP connect or the WebSocket handshake; an operation refused later
    // is printed but not counted here.
    std::atomic<int> failed{0};
    // Zero means that nobody has joined yet, which the compare-and-exchange in onRead relies on.
    std::atomic<std::int64_t> firstJoinNs{0};
    std::atomic<std::int64_t> lastJoinNs{0};
    std::atomic<bool> measuring{false};
    std::atomic<bool> stopping{false};
};

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    int players = 400;
    int threads = 4;
    // The middle of the random delay before a discard. A turn makes 9 deliveries (3 discards, 3
    // acknowledgements, 3 turns), so 100 tables at 1000 ms give a little under 900 per second.
    int thinkMs = 1000;
    int seconds = 20;
    int warmup = 5;
    int relayPid = 0;
    int connectBatch = 200; // handshakes in flight per thread
    std::string adapter = "mindi";
};

class Worker;

// One player: a WebSocket connection and its part in the table's pattern.
class Player : public std::enable_shared_from_this<Player> {
public:
    // Registers itself with the worker but starts no I/O, because shared_from_this does not work
    // until the owning shared_ptr exists. start makes the first asynchronous call.
    Player(Worker& worker, int index);
    void start(const tcp::endpoint& endpoint);
    void createOrJoin();
    void beginGame();
    void send(std::string frame);

    int index() const { return mIndex; }
    int seat() const { return mIndex % 4; }
    int actor = 0;
    int master = 0;
    int acks = 0;     // at the master: acknowledgements of the current discard
    int arrivals = 0; // at the creator: players who joined
    bool inRoom = false;
    // Starts at 1 and runs through 1 to 4, so the pattern relies on the relay numbering a table's
    // actors in that range.
    int mTurn = 1; // at the master: the actor on turn

private:
    void onConnect(beast::error_code ec);
    void read();
    void onRead(beast::error_code ec);
    void onMessage(int sender, const std::string& payload);
    void think();
    void writeNext();

    Worker& mWorker;
    int mIndex;
    // Used from its worker's thread alone, as are the timer, the queue and the counters, so a
    // player needs no locks. Calls from the main thread have to be posted to the worker's
    // io_context.
    websocket::stream<beast::tcp_stream> mWs;
    beast::flat_buffer mBuffer;
    // Frames waiting to be sent, with the one being written at the front. A deque keeps references
    // to its elements valid on push_back, so the write in progress can go on reading the front.
    std::deque<std::string> mOut;
    bool mWriting = false;
    asio::steady_timer mTimer;
};

class Worker {
public:
    // The random sequence is seeded from the id alone, so each worker draws the same series of
    // delays in every run.
    Worker(const Options& o, Shared& shared, ProtocolAdapter& adapter, int id)
        : options(o), shared(shared), adapter(adapter), mId(id), mRng(static_cast<unsigned>(id) * 7919u + 1)
    {}

    // Called by the main thread before the worker's thread starts; mIndices has no lock.
    void add(int playerIndex) { mIndices.push_back(playerIndex); }
    void run() { io.run(); }

    // Opens a first batch, and each connection that is confirmed or fails then starts the next
    // one. With 200 per thread and 4 threads, at most 800 are being set up at a time, which keeps
    // a large run from flooding the relay's accept queue at once.
    void startConnecting(const tcp::endpoint& endpoint)
    {
        mEndpoint = endpoint;
        asio::post(io, [this] {
            for (int i = 0; i < options.connectBatch; ++i)
                connectNext();
        });
    }
    // Must run on the worker's thread. Once every index has been used it does nothing, so the last
    // batch simply runs out.
    void connectNext()
    {
        if (mNextToConnect >= mIndices.size())
            return;
        auto p = std::make_shared<Player>(*this, mIndices[mNextToConnect++]);
        players.push_back(p);
        p->start(mEndpoint);
    }
    // Only seat 0 acts here. The other three join from onRead once the creator's own join is
    // confirmed, so none of them can ask for a room that does not exist yet.
    void startRooms()
    {
        asio::post(io, [this] {
            for (auto& p : players)
                if (p->seat() == 0)
                    p->createOrJoin();
        });
    }
    // Starts only tables whose creator has seen three others arrive. A table with a missing player
    // stays silent, since its master could never collect three acknowledgements.
    void startGames()
    {
        asio::post(io, [this] {
            for (auto& p : players)
                if (p->seat() == 0 && p->arrivals == 3)
                    p->beginGame();
        });
    }
    // Subtracting the seat gives the table's first index: from player 9 (seat 1), seat 3 is 9 - 1
    // + 3 = 11. The result is null when that player has not been created.
    Player* tableMate(const Player& p, int seat)
    {
        // Players of one table are on one worker, in order.
        auto it = mByIndex.find(p.index() - p.seat() + seat);
        return it == mByIndex.end() ? nullptr : it->second;
    }
    void registerPlayer(Player* p) { mByIndex[p->index()] = p; }
    // Uniform between half and one and a half times the setting, 500 to 1500 ms for 1000, so the
    // mean is the setting while the tables drift out of step.
    int thinkDelayMs()
    {
        std::uniform_int_distribution<int> d(options.thinkMs / 2, options.thinkMs * 3 / 2);
        return d(mRng);
    }

    // The hint of 1 matches the single thread that calls run. Declared ahead of players so that it
    // is destroyed after them, as their sockets and timers use it.
    asio::io_context io{1};
    const Options& options;
    Shared& shared;
    ProtocolAdapter& adapter;
    std::vector<std::shared_ptr<Player>> players;
    // This and the counters below are plain, not atomic: the worker's thread writes them and the
    // main thread reads them only after joining it.
    Histogram latency;
    std::uint64_t delivered = 0; // during the measurement
    std::uint64_t sent = 0;
    std::uint64_t disconnects = 0;

private:
    int mId;
    std::vector<int> mIndices;
    std::size_t mNextToConnect = 0;
    tcp::endpoint mEndpoint;
    // Raw pointers are enough, because players holds every entry for as long as the worker lives.
    std::unordered_map<int, Player*> mByIndex;
    std::mt19937 mRng;
};

Player::Player(Worker& worker, int index) : mWorker(worker), mIndex(index), mWs(worker.io), mTimer(worker.io)
{
    mWorker.registerPlayer(this);
}

void Player::start(const tcp::endpoint& endpoint)
{
    // The handler holds a shared_ptr to the player, as all handlers here do, so the object
    // outlives any operation still pending on it.
    beast::get_lowest_layer(mWs).async_connect(
        endpoint, [self = shared_from_this()](beast::error_code ec) { self->onConnect(ec); });
}

void Player::onConnect(beast::error_code ec)
{
    if (ec) {
        std::fprintf(stderr, "load: connect %d: %s\n", mIndex, ec.message().c_str());
        ++mWorker.shared.failed;
        // A failed connection hands its place in the batch to the next player; without this, a
        // batch full of failures would stop the worker from connecting the rest.
        mWorker.connectNext();
        return;
    }
    beast::error_code ignored;
    // Without this, Nagle's algorithm could hold back small frames and the delay would show up as
    // relay latency.
    beast::get_lowest_layer(mWs).socket().set_option(tcp::no_delay(true), ignored);
    mWs.binary(mWorker.adapter.binary());
    mWs.async_handshake(mWorker.options.host, mWorker.adapter.path(), [self = shared_from_this()](beast::error_code e) {
        if (e) {
            std::fprintf(stderr, "load: handshake %d: %s\n", self->mIndex, e.message().c_str());
            ++self->mWorker.shared.failed;
            self->mWorker.connectNext();
            return;
        }
        self->send(self->mWorker.adapter.connect("load" + std::to_string(self->mIndex)));
        // Starts the read loop. From here onRead issues the next read itself, so there is one read
        // outstanding at a time, as Beast requires.
        self->read();
    });
}

void Player::read()
{
    mWs.async_read(mBuffer, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void Player::onRead(beast::error_code ec)
{
    if (ec) {
        // An error ends the read loop for this player. It counts as a disconnect only while the
        // run is active, not once stopping is set.
        if (!mWorker.shared.stopping)
            ++mWorker.disconnects;
        return;
    }
    // A flat_buffer stores the message in one contiguous block, so it can be viewed as a single
    // string.
    auto data = mBuffer.cdata();
    Incoming in = mWorker.adapter.parse(std::string_view(static_cast<const char*>(data.data()), data.size()));
    mBuffer.consume(mBuffer.size());
    switch (in.kind) {
    case Incoming::Kind::Connected:
        ++mWorker.shared.ready;
        mWorker.connectNext();
        break;
    case Incoming::Kind::Joined: {
        actor = in.actor;
        master = in.master;
        inRoom = true;
        std::int64_t now = nowNs();
        std::int64_t zero = 0;
        // Only the first join over all threads finds zero and stores its time. A failed exchange
        // overwrites the expected value, hence the local variable.
        mWorker.shared.firstJoinNs.compare_exchange_strong(zero, now);
        mWorker.shared.lastJoinNs = now;
        ++mWorker.shared.joined;
        // The creator's room now exists, so the three table mates can be told to join it. They
        // live on the same worker, which makes the direct calls valid.
        if (seat() == 0) {
            for (int s = 1; s < 4; ++s)
                if (Player* mate = mWorker.tableMate(*this, s))
                    mate->createOrJoin();
        }
        break;
    }
    case Incoming::Kind::ActorJoined: ++arrivals; break;
    case Incoming::Kind::Message: onMessage(in.sender, in.payload); break;
    case Incoming::Kind::Failed: std::fprintf(stderr, "load: player %d: refused: %s\n", mIndex, in.text.c_str()); break;
    case Incoming::Kind::Disconnected:
        std::fprintf(stderr, "load: player %d: disconnected: %s\n", mIndex, in.text.c_str());
        break;
    case Incoming::Kind::Other: break;
    }
    read();
}

// The table number is the index divided by 4: players 8 to 11 share room load-2, created by player
// 8 and joined by the others.
void Player::createOrJoin()
{
    std::string room = "load-" + std::to_string(mIndex / 4);
    send(seat() == 0 ? mWorker.adapter.createRoom(room, 4) : mWorker.adapter.joinRoom(room));
}

void Player::beginGame()
{
    // The master (actor 1) takes the first turn.
    think();
}

// Waits a random delay and then plays the discard. The stopping flag is tested both before arming
// the timer and when it fires, so no new turn begins after the run ends.
void Player::think()
{
    if (mWorker.shared.stopping)
        return;
    mTimer.expires_after(std::chrono::milliseconds(mWorker.thinkDelayMs()));
    mTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->mWorker.shared.stopping)
            return;
        self->send(self->mWorker.adapter.sendToAll(tablePayload(Step::Discard, self->actor, nowNs())));
        // Our own discard is handled here at once: acknowledge it, or count it as the master.
        if (self->actor != self->master)
            self->send(self->mWorker.adapter.sendToMaster(tablePayload(Step::Ack, self->actor, nowNs())));
    });
}

void Player::onMessage(int sender, const std::string& payload)
{
    auto p = parsePayload(payload);
    if (!p)
        return;
    (void)sender;
    if (mWorker.shared.measuring) {
        // Taken before any reply is built, so this player's own answer is not included. The send
        // time was stamped when the payload was made, so time spent in the sender's queue does
        // count.
        mWorker.latency.add((nowNs() - p->sentNs) / 1000);
        ++mWorker.delivered;
    }
    switch (p->step) {
    case Step::Discard:
        if (actor != master)
            send(mWorker.adapter.sendToMaster(tablePayload(Step::Ack, actor, nowNs())));
        break;
    case Step::Ack:
        // The third acknowledgement closes the turn. The counter is reset before the next turn
        // goes out, and the actor on turn moves 1, 2, 3, 4 and back to 1.
        if (actor == master && ++acks == 3) {
            acks = 0;
            mTurn = mTurn % 4 + 1;
            send(mWorker.adapter.sendToAll(tablePayload(Step::Turn, mTurn, nowNs())));
            // The master handles its own turn here, as it does not wait for a copy of its message
            // to come back.
            if (mTurn == actor)
                think();
        }
        break;
    case Step::Turn:
        // In a turn message the player is the actor who is to play next; in the other two steps it
        // is the sender.
        if (p->player == actor)
            think();
        break;
    }
}

// Beast allows one write at a time on a stream, so a frame that arrives during a write only joins
// the queue, and the completion handler sends it later in order.
void Player::send(std::string frame)
{
    ++mWorker.sent;
    mOut.push_back(std::move(frame));
    if (!mWriting)
        writeNext();
}

// The queue must not be empty. The front frame is removed only after the write completes, because
// the buffer refers to its bytes without copying them.
void Player::writeNext()
{
    mWriting = true;
    mWs.async_write(asio::buffer(mOut.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->mWriting = false;
        if (ec)
            return;
        self->mOut.pop_front();
        if (!self->mOut.empty())
            self->writeNext();
    });
}

// CPU time is cumulative since the process started, so only differences between samples mean
// anything. Both values stay zero without a pid or when /proc cannot be read.
struct ProcSample {
    double cpuSeconds = 0;
    long rssKb = 0;
};

ProcSample sample(int pid)
{
    ProcSample s;
    if (pid <= 0)
        return s;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The process name is in parentheses and may itself contain spaces or parentheses, so counting
    // fields is reliable only after the last closing one.
    auto close = line.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        // The text after the name begins with field 3; user and system time are fields 14 and 15.
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
                stime = std::stol(field);
        }
        // The times are in clock ticks: 250 user and 50 system ticks at 100 per second make 3
        // seconds.
        s.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            s.rssKb = std::stol(line.substr(6));
    return s;
}

// The relay's heap in use, from its metrics page; -1 when it does not say.
double relayHeapBytes(const std::string& host, std::uint16_t port)
{
    namespace http = beast::http;
    try {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.connect(tcp::endpoint(asio::ip::make_address(host), port));
        http::request<http::empty_body> req(http::verb::get, "/metrics", 11);
        req.set(http::field::host, host);
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        // The leading newline ties the match to the start of a line, so a comment line that
        // mentions the metric is not taken for its value. The 18 below is the length of this
        // search text.
        auto at = res.body().find("\nrelay_heap_bytes ");
        if (at == std::string::npos)
            return -1;
        return std::stod(res.body().substr(at + 18));
    } catch (const std::exception&) {
        return -1;
    }
}

// The whole text has to be a number within the bounds: "12x", an empty string and a leading plus
// are refused. out is left untouched on failure.
bool parseInt(const char* text, long long min, long long max, long long& out)
{
    std::string_view v(text);
    long long n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n < min || n > max)
        return false;
    out = n;
    return true;
}

// Tests first and then every 20 ms, so a condition that already holds returns at once and measured
// phases are accurate to about that step. False means that the limit passed.
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::seconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    // Arguments are read as pairs of name and value. The player count is rounded down to full
    // tables, so 403 becomes 400.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view arg = argv[i];
        long long n = 0;
        auto number = [&](long long min, long long max) {
            if (!parseInt(argv[i + 1], min, max, n)) {
                std::fprintf(stderr, "load: bad value for %s\n", argv[i]);
                std::exit(2);
            }
            return n;
        };
        if (arg == "--host")
            o.host = argv[i + 1];
        else if (arg == "--port")
            o.port = static_cast<std::uint16_t>(number(1, 65535));
        else if (arg == "--players")
            o.players = static_cast<int>(number(4, 1'000'000)) / 4 * 4;
        else if (arg == "--threads")
            o.threads = static_cast<int>(number(1, 64));
        else if (arg == "--think")
            o.thinkMs = static_cast<int>(number(1, 60'000));
        else if (arg == "--seconds")
            o.seconds = static_cast<int>(number(1, 3600));
        else if (arg == "--warmup")
            o.warmup = static_cast<int>(number(0, 3600));
        else if (arg == "--relay-pid")
            o.relayPid = static_cast<int>(number(1, 1 << 30));
        else if (arg == "--adapter")
            o.adapter = argv[i + 1];
        else {
            std::fprintf(stderr, "load: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (o.port == 0) {
        std::fprintf(stderr, "usage: mindi-relay-load --port P [--players N] [--threads T] [--think MS] [--seconds S] "
                             "[--warmup S] [--relay-pid PID]\n");
        return 2;
    }
    std::unique_ptr<ProtocolAdapter> adapter;
    if (o.adapter == "mindi")
        adapter = std::make_unique<MindiAdapter>();
    else {
        std::fprintf(stderr, "load: no adapter named %s\n", o.adapter.c_str());
        return 2;
    }

    Shared shared;
    // Held by pointer because a worker cannot be moved: it owns an io_context, and its players
    // keep references to it.
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < o.threads; ++t)
        workers.push_back(std::make_unique<Worker>(o, shared, *adapter, t));
    // Deals out whole tables, since tableMate and the direct calls between players need all four
    // on one worker. With 4 threads, players 0 to 3 go to worker 0, 4 to 7 to worker 1, and 16 to
    // 19 to worker 0 again.
    for (int p = 0; p < o.players; ++p)
        workers[static_cast<std::size_t>((p / 4) % o.threads)]->add(p);

    // Takes a numeric IP address; host names are not resolved.
    tcp::endpoint endpoint(asio::ip::make_address(o.host), o.port);
    // The baselines are read before the first load connection opens, so later readings minus these
    // give the cost of the connections.
    ProcSample base = sample(o.relayPid);
    double heapBase = relayHeapBytes(o.host, o.port);
    // Without a guard, run() would return at once in a thread that starts before any work is
    // posted. The guards must exist before the threads do.
    auto work = std::vector<asio::executor_work_guard<asio::io_context::executor_type>>();
    for (auto& w : workers)
        work.push_back(asio::make_work_guard(w->io));
    std::vector<std::thread> threads;
    for (auto& w : workers)
        threads.emplace_back([&w] { w->run(); });

    auto t0 = std::chrono::steady_clock::now();
    for (auto& w : workers)
        w->startConnecting(endpoint);
    bool connected = waitUntil([&] { return shared.ready + shared.failed >= o.players; }, std::chrono::seconds(300));
    double connectSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ProcSample afterConnect = sample(o.relayPid);
    double heapConnected = relayHeapBytes(o.host, o.port);
    std::printf("connected %d of %d in %.2f s (failed %d)%s\n", shared.ready.load(), o.players, connectSeconds,
                shared.failed.load(), connected ? "" : " [timed out]");

    for (auto& w : workers)
        w->startRooms();
    bool seated = waitUntil([&] { return shared.joined + shared.failed >= shared.ready; }, std::chrono::seconds(120));
    // Covers the time from the first confirmed join to the last, not the wait for the first. It is
    // zero when one player or none has joined, so the rate below checks for that.
    double joinSeconds = static_cast<double>(shared.lastJoinNs - shared.firstJoinNs) / 1e9;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ProcSample afterRooms = sample(o.relayPid);
    double heapSeated = relayHeapBytes(o.host, o.port);
    std::printf("joined %d rooms-members in %.3f s: %.0f joins/s%s\n", shared.joined.load(), joinSeconds,
                joinSeconds > 0 ? shared.joined / joinSeconds : 0.0, seated ? "" : " [timed out]");

    for (auto& w : workers)
        w->startGames();
    // The tables already play during the warm-up but nothing is recorded, which leaves the
    // simultaneous start of all games out of the figures.
    std::this_thread::sleep_for(std::chrono::seconds(o.warmup));
    ProcSample startSample = sample(o.relayPid);
    auto start = std::chrono::steady_clock::now();
    shared.measuring = true;
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    // Recording ends before the closing CPU sample, and the window's length is taken after it, so
    // the CPU time and the window cover nearly the same span.
    shared.measuring = false;
    ProcSample endSample = sample(o.relayPid);
    double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Set before the workers are stopped, so pending think timers fire without starting new turns;
    // the short sleep gives messages under way time to finish.
    shared.stopping = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    Histogram all;
    std::uint64_t delivered = 0, disconnects = 0;
    for (auto& w : work)
        w.reset();
    // Releasing the guards is not enough, because every open connection still has a read pending
    // and run() would go on waiting for it.
    for (auto& w : workers)
        w->io.stop();
    // The join must come before the merge below: it is what makes the workers' plain histograms
    // and counters readable here.
    for (auto& t : threads)
        t.join();
    for (auto& w : workers) {
        all.merge(w->latency);
        delivered += w->delivered;
        disconnects += w->disconnects;
    }
    std::printf("adapter %s, players %d, tables %d, think %d ms, window %.1f s\n", adapter->name(), o.players,
                o.players / 4, o.thinkMs, window);
    std::printf("delivered %llu messages (%.0f/s), unexpected disconnects %llu\n",
                static_cast<unsigned long long>(delivered), static_cast<double>(delivered) / window,
                static_cast<unsigned long long>(disconnects));
    std::printf("latency us: p50 %.0f p90 %.0f p99 %.0f p99.9 %.0f max %lld\n", all.percentile(0.5),
                all.percentile(0.9), all.percentile(0.99), all.percentile(0.999), static_cast<long long>(all.max()));
    if (heapBase >= 0) {
        int n = std::max(1, shared.ready.load());
        std::printf("relay heap: %.2f KB per connection connected, %.2f KB seated\n",
                    (heapConnected - heapBase) / 1024.0 / n, (heapSeated - heapBase) / 1024.0 / n);
    }
    if (o.relayPid > 0) {
        // For example, 2 s of CPU in a 20 s window is 10% of a core, and over 18,000 delivered
        // messages it is about 111 µs each.
        double cpu = endSample.cpuSeconds - startSample.cpuSeconds;
        std::printf("relay cpu %.2f s in the window (%.0f%% of a core): %.2f us per delivered message\n", cpu,
                    100.0 * cpu / window, delivered ? 1e6 * cpu / static_cast<double>(delivered) : 0.0);
        // At least 1, so that a run without a single connection does not divide by zero. With 400
        // connections, growth from 12,000 to 52,000 kB is 100 KB each.
        int n = std::max(1, shared.ready.load());
        std::printf("relay rss kB: idle %ld, connected %ld, seated %ld, end %ld: %.2f KB per connection connected, "
                    "%.2f KB seated\n",
                    base.rssKb, afterConnect.rssKb, afterRooms.rssKb, endSample.rssKb,
                    static_cast<double>(afterConnect.rssKb - base.rssKb) / n,
                    static_cast<double>(afterRooms.rssKb - base.rssKb) / n);
    }
    return 0;
}
