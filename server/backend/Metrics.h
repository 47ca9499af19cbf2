// Counters of the running service for GET /metrics in the Prometheus text format: requests
// and errors per operation, a latency histogram per operation, open connections.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mindi::backend {

class Metrics {
public:
    static constexpr std::array<double, 12> BUCKETS{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                    0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

    // names: the operations; one more slot counts requests for no known operation.
    explicit Metrics(std::vector<std::string> names);

    void record(int operation, bool error, double seconds);
    void connectionOpened() { mConnections.fetch_add(1, std::memory_order_relaxed); }
    void connectionClosed() { mConnections.fetch_sub(1, std::memory_order_relaxed); }
    int64_t openConnections() const { return mConnections.load(std::memory_order_relaxed); }
    std::string render() const;

private:
    struct Slot {
        std::atomic<uint64_t> requests{0};
        std::atomic<uint64_t> errors{0};
        std::atomic<uint64_t> micros{0};
        std::array<std::atomic<uint64_t>, BUCKETS.size()> buckets{};
    };
    std::vector<std::string> mNames;
    std::unique_ptr<Slot[]> mSlots;
    std::atomic<int64_t> mConnections{0};
};

} // namespace mindi::backend
