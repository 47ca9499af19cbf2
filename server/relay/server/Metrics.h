// Counters of the relay server, written out as Prometheus text for `GET /metrics`. Each event
// loop keeps its own set, touched only by its thread, so plain integers serve; a metrics
// request adds them up on each loop in turn.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mindi::relay {

struct CoreCounters;

class LatencyHistogram {
public:
    // Bucket bounds in microseconds; the last bucket is everything above.
    static constexpr std::array<std::int64_t, 11> BOUNDS_US = {50,   100,   250,   500,    1000,   2000,
                                                               5000, 10000, 25000, 100000, 1000000};
    void observe(std::int64_t micros);
    void write(std::string& out, const char* name, const char* help) const;
    void add(const LatencyHistogram& other);

private:
    std::array<std::uint64_t, BOUNDS_US.size() + 1> mCounts{};
    std::uint64_t mCount = 0;
    double mSumSeconds = 0;
};

struct ServerMetrics {
    std::int64_t connections = 0; // open WebSocket sessions
    std::uint64_t accepted = 0;   // TCP connections accepted (WebSocket or HTTP)
    std::uint64_t framesIn = 0;
    std::uint64_t framesOut = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t writes = 0; // sendmsg calls: frames out over writes is what coalescing gained
    std::uint64_t badFrames = 0;
    std::uint64_t overloadCloses = 0; // send queue over its bound
    std::int64_t queuedFrames = 0;    // frames waiting in all send queues now
    std::int64_t maxQueueDepth = 0;   // the longest one send queue has been
    LatencyHistogram sendLatency;     // from an event's creation to its write completing

    // Adds another shard's figures (gauges add up too; the deepest queue is the larger one).
    void add(const ServerMetrics& other);
    std::string render(const CoreCounters& core, std::size_t rooms) const;
};

} // namespace mindi::relay

namespace mindi::relay {

// One metric family of a single value (its HELP and TYPE lines, then the value), for the other
// endpoints that report on the same `/metrics`.
void writeMetric(std::string& out, const char* name, const char* type, const char* help, double value);

} // namespace mindi::relay
