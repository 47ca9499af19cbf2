/*
 * Counts requests, errors and time for each operation and renders them in the Prometheus text
 * format. Recording threads update atomic counters without a lock, and render reads them one by
 * one, so a page drawn under load may mix slightly different moments.
 */
#include "Metrics.h"

#include <cstdio>

namespace mindi::backend {

Metrics::Metrics(std::vector<std::string> names) : mNames(std::move(names))
{
    // The extra last slot collects requests that match no operation; it must be added before the
    // slots are sized from the names.
    mNames.push_back("unknown");
    mSlots = std::make_unique<Slot[]>(mNames.size());
}

void Metrics::record(int operation, bool error, double seconds)
{
    // With three operations there are four names: 0 to 2 pick their own slot, while -1, 3 and
    // above go to slot 3.
    size_t i = operation < 0 || static_cast<size_t>(operation) >= mNames.size() - 1 ? mNames.size() - 1
                                                                                    : static_cast<size_t>(operation);
    Slot& s = mSlots[i];
    s.requests.fetch_add(1, std::memory_order_relaxed);
    if (error)
        s.errors.fetch_add(1, std::memory_order_relaxed);
    // Time is summed in whole microseconds, dropping the fraction, so an integer counter is
    // enough; render divides it back to seconds.
    s.micros.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
    // A request is counted only in the first bucket that holds it, which needs the bounds in
    // ascending order. One slower than the last bound enters no bucket and shows up only in the
    // total.
    for (size_t b = 0; b < BUCKETS.size(); ++b)
        if (seconds <= BUCKETS[b]) {
            s.buckets[b].fetch_add(1, std::memory_order_relaxed);
            break;
        }
}

std::string Metrics::render() const
{
    std::string out;
    char line[256];
    auto counter = [&](const char* name, const char* help, std::atomic<uint64_t> Slot::*field) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
        for (size_t i = 0; i < mNames.size(); ++i) {
            std::snprintf(line, sizeof line, "%s{operation=\"%s\"} %llu\n", name, mNames[i].c_str(),
                          static_cast<unsigned long long>((mSlots[i].*field).load()));
            out += line;
        }
    };
    counter("mindi_backend_requests_total", "Requests answered, by operation.", &Slot::requests);
    counter("mindi_backend_errors_total", "Requests answered with an error, by operation.", &Slot::errors);
    out += "# HELP mindi_backend_request_seconds Time from a whole request read to its answer ready.\n"
           "# TYPE mindi_backend_request_seconds histogram\n";
    for (size_t i = 0; i < mNames.size(); ++i) {
        uint64_t cumulative = 0;
        for (size_t b = 0; b < BUCKETS.size(); ++b) {
            // The format wants each bucket to include all smaller ones, so the sum is built here:
            // stored counts 3, 2, 1 are written as 3, 5, 6.
            cumulative += mSlots[i].buckets[b].load();
            std::snprintf(line, sizeof line, "mindi_backend_request_seconds_bucket{operation=\"%s\",le=\"%g\"} %llu\n",
                          mNames[i].c_str(), BUCKETS[b], static_cast<unsigned long long>(cumulative));
            out += line;
        }
        // Read once, so the +Inf bucket and the count agree even while requests are being
        // recorded.
        uint64_t total = mSlots[i].requests.load();
        std::snprintf(line, sizeof line,
                      "mindi_backend_request_seconds_bucket{operation=\"%s\",le=\"+Inf\"} %llu\n"
                      "mindi_backend_request_seconds_sum{operation=\"%s\"} %.6f\n"
                      "mindi_backend_request_seconds_count{operation=\"%s\"} %llu\n",
                      mNames[i].c_str(), static_cast<unsigned long long>(total), mNames[i].c_str(),
                      static_cast<double>(mSlots[i].micros.load()) / 1e6, mNames[i].c_str(),
                      static_cast<unsigned long long>(total));
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "# HELP mindi_backend_open_connections Client connections open now.\n"
                  "# TYPE mindi_backend_open_connections gauge\n"
                  "mindi_backend_open_connections %lld\n",
                  static_cast<long long>(mConnections.load()));
    out += line;
    return out;
}

} // namespace mindi::backend
