/*
 * Collects latency and traffic figures and turns them into Prometheus text. Sessions count into
 * their own loop's set; for a metrics request the sets are merged with add, and only the merged
 * set is rendered. Nothing here locks, so a set must be read on the loop that owns it, and the
 * merged one guarded by the caller.
 */
#include "Metrics.h"

#include "RelayCore.h"

#include <algorithm>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mindi::relay {

namespace {

// The HELP and TYPE lines every metric family opens with.
void header(std::string& out, const char* name, const char* type, const char* help)
{
    // Name and help are copied without escaping, so they must hold no line break or backslash.
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// Appends a whole family, header included, so call it once per name in one reply.
void line(std::string& out, const char* name, const char* type, const char* help, double value)
{
    char buf[64];
    // Seventeen significant digits keep counters exact up to 2^53. A plain %g would turn 1234567
    // into 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    header(out, name, type, help);
    out += name;
    out += ' ';
    out += buf;
    out += '\n';
}

} // namespace

void LatencyHistogram::observe(std::int64_t micros)
{
    // Bounds are inclusive: 250 stops at index 2, 251 moves on to index 3. Anything over 1000000
    // runs off the end of the bounds and lands in the extra last bucket, index 11.
    std::size_t i = 0;
    while (i < BOUNDS_US.size() && micros > BOUNDS_US[i])
        ++i;
    ++mCounts[i];
    ++mCount;
    mSumSeconds += static_cast<double>(micros) / 1e6;
}

// Buckets are stored separately and summed only here, because the format wants each one to include
// all smaller ones. With 3 samples up to 50 and 2 more up to 100, the lines read le="5e-05" 3 and
// le="0.0001" 5.
void LatencyHistogram::write(std::string& out, const char* name, const char* help) const
{
    header(out, name, "histogram", help);
    std::uint64_t cumulative = 0;
    char buf[128];
    for (std::size_t i = 0; i < BOUNDS_US.size(); ++i) {
        cumulative += mCounts[i];
        std::snprintf(buf, sizeof buf, "%s_bucket{le=\"%g\"} %llu\n", name, static_cast<double>(BOUNDS_US[i]) / 1e6,
                      static_cast<unsigned long long>(cumulative));
        out += buf;
    }
    // Adding the overflow bucket makes the +Inf figure equal the sample count, as the format
    // requires.
    cumulative += mCounts.back();
    std::snprintf(buf, sizeof buf, "%s_bucket{le=\"+Inf\"} %llu\n%s_sum %.9g\n%s_count %llu\n", name,
                  static_cast<unsigned long long>(cumulative), name, mSumSeconds, name,
                  static_cast<unsigned long long>(mCount));
    out += buf;
}

void LatencyHistogram::add(const LatencyHistogram& other)
{
    // Merging bucket by bucket works because every histogram shares the same bounds and the stored
    // counts are not yet cumulative.
    for (std::size_t i = 0; i < mCounts.size(); ++i)
        mCounts[i] += other.mCounts[i];
    mCount += other.mCount;
    mSumSeconds += other.mSumSeconds;
}

// A field added to the struct must be added here too, or the rendered total leaves it out.
void ServerMetrics::add(const ServerMetrics& other)
{
    connections += other.connections;
    accepted += other.accepted;
    framesIn += other.framesIn;
    framesOut += other.framesOut;
    bytesIn += other.bytesIn;
    bytesOut += other.bytesOut;
    writes += other.writes;
    badFrames += other.badFrames;
    overloadCloses += other.overloadCloses;
    queuedFrames += other.queuedFrames;
    // A peak cannot be summed: loops that saw 5, 9 and 2 give 9, not 16.
    maxQueueDepth = std::max(maxQueueDepth, other.maxQueueDepth);
    sendLatency.add(other.sendLatency);
}

// Formats this set as it stands, so call it on the merged one. The core's counters and the room
// count come from outside because the relay core keeps them, not this struct.
std::string ServerMetrics::render(const CoreCounters& core, std::size_t rooms) const
{
    std::string out;
    // Only saves regrowth; the text may become longer.
    out.reserve(4096);
    line(out, "relay_connections", "gauge", "Open WebSocket connections.", static_cast<double>(connections));
    line(out, "relay_rooms", "gauge", "Rooms on this node.", static_cast<double>(rooms));
    line(out, "relay_accepted_total", "counter", "TCP connections accepted.", static_cast<double>(accepted));
    line(out, "relay_operations_in_total", "counter", "Operations received.", static_cast<double>(core.operationsIn));
    line(out, "relay_messages_in_total", "counter", "Table messages raised.", static_cast<double>(core.messagesIn));
    line(out, "relay_messages_out_total", "counter", "Events handed to connections.",
         static_cast<double>(core.eventsOut));
    line(out, "relay_frames_in_total", "counter", "Frames read.", static_cast<double>(framesIn));
    line(out, "relay_frames_out_total", "counter", "Frames written.", static_cast<double>(framesOut));
    line(out, "relay_bytes_in_total", "counter", "Frame bytes read.", static_cast<double>(bytesIn));
    line(out, "relay_bytes_out_total", "counter", "Frame bytes written.", static_cast<double>(bytesOut));
    line(out, "relay_socket_writes_total", "counter", "Gathered socket writes (one or more frames each).",
         static_cast<double>(writes));
    line(out, "relay_room_joins_total", "counter", "Rooms created or joined.", static_cast<double>(core.roomJoins));
    line(out, "relay_redirects_total", "counter", "Joins sent on to the node holding the room.",
         static_cast<double>(core.redirects));
    line(out, "relay_timeouts_total", "counter", "Connections dropped for silence.",
         static_cast<double>(core.timeouts));
    line(out, "relay_limit_closes_total", "counter", "Connections closed for passing a limit.",
         static_cast<double>(core.limitCloses));
    line(out, "relay_bad_frames_total", "counter", "Connections closed for a bad frame.",
         static_cast<double>(badFrames));
    line(out, "relay_overload_closes_total", "counter", "Connections closed for a full send queue.",
         static_cast<double>(overloadCloses));
    line(out, "relay_send_queue_frames", "gauge", "Frames waiting in all send queues.",
         static_cast<double>(queuedFrames));
    // A high-water mark: sessions only ever raise it, so it does not fall when queues drain.
    line(out, "relay_send_queue_max_depth", "gauge", "Longest single send queue seen.",
         static_cast<double>(maxQueueDepth));
#if defined(__GLIBC__)
    // Covers the whole process, not one loop, so it is read once here rather than merged. Large
    // blocks that malloc maps directly are missing from uordblks, hence the added hblkhd. With
    // other C libraries the family is absent.
    struct mallinfo2 heap = mallinfo2();
    line(out, "relay_heap_bytes", "gauge", "Heap bytes in use.", static_cast<double>(heap.uordblks + heap.hblkhd));
#endif
    sendLatency.write(out, "relay_send_latency_seconds", "Time from an event's creation to its write completing.");
    return out;
}

} // namespace mindi::relay

namespace mindi::relay {

// Gives other source files access to the formatter above, which has internal linkage, so all
// single-value families share one format.
void writeMetric(std::string& out, const char* name, const char* type, const char* help, double value)
{
    line(out, name, type, help, value);
}

} // namespace mindi::relay
