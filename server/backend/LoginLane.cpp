#include "LoginLane.h"

#include <boost/asio/post.hpp>

#include <vector>

namespace mindi::backend {

void LoginLane::submit(std::string_view body, Done done)
{
    {
        std::lock_guard lock(mMutex);
        mQueue.push_back(Pending{body, std::move(done)});
        // A running group takes this login with its next turn; start another only when few run.
        if (mRunning >= mMaxRunning)
            return;
        ++mRunning;
    }
    boost::asio::post(mWorkers, [this] { drain(); });
}

void LoginLane::drain()
{
    std::vector<Pending> group;
    std::vector<std::string_view> bodies;
    for (;;) {
        group.clear();
        bodies.clear();
        {
            std::lock_guard lock(mMutex);
            if (mQueue.empty()) {
                --mRunning;
                return;
            }
            while (!mQueue.empty() && group.size() < mMaxGroup) {
                group.push_back(std::move(mQueue.front()));
                mQueue.pop_front();
            }
        }
        for (const Pending& p : group)
            bodies.push_back(p.body);
        std::vector<ApiResponse> answers;
        try {
            answers = mApi.handleLogins(bodies);
        } catch (const std::exception&) {
            // Out of memory: every caller still gets an answer.
            answers.assign(group.size(), Api::errorResponse(unavailable()));
        }
        for (size_t i = 0; i < group.size(); ++i)
            group[i].done(std::move(answers[i]));
    }
}

} // namespace mindi::backend
