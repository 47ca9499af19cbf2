// Logins from many connections answered in groups on the worker pool. Logins that arrive
// while others are being answered queue up and are taken together, so a group of known
// accounts costs the database one read instead of one each, and no worker sits waiting for
// a single login. At most a few groups run at once; the other workers stay free for the
// other operations.
#pragma once

#include "Api.h"

#include <boost/asio/thread_pool.hpp>

#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

namespace mindi::backend {

class LoginLane {
public:
    using Done = std::function<void(ApiResponse)>;

    // Four groups of up to sixteen keep both the service's cores and the database's busy: one
    // group is read while another is answered.
    LoginLane(Api& api, boost::asio::thread_pool& workers, size_t maxGroup = 16, int maxRunning = 4)
        : mApi(api), mWorkers(workers), mMaxGroup(maxGroup), mMaxRunning(maxRunning)
    {}

    // body stays valid until done has been called, on a worker thread.
    void submit(std::string_view body, Done done);

private:
    struct Pending {
        std::string_view body;
        Done done;
    };

    void drain();

    Api& mApi;
    boost::asio::thread_pool& mWorkers;
    const size_t mMaxGroup;
    const int mMaxRunning;
    std::mutex mMutex;
    std::deque<Pending> mQueue;
    int mRunning = 0;
};

} // namespace mindi::backend
