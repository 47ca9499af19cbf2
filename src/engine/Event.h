// Multicast handler lists. Handlers run in the order added; a handler may add or remove
// handlers (itself included) while the event is being raised.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mindi {

using EventToken = std::uint64_t;

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    EventToken add(Handler handler)
    {
        EventToken token = ++mNextToken;
        mEntries.push_back(std::make_shared<Entry>(Entry{token, std::move(handler), true}));
        return token;
    }

    void remove(EventToken token)
    {
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            if ((*it)->token == token) {
                (*it)->alive = false;
                mEntries.erase(it);
                return;
            }
        }
    }

    void clear()
    {
        for (auto& e : mEntries)
            e->alive = false;
        mEntries.clear();
    }

    bool hasHandlers() const { return !mEntries.empty(); }
    std::size_t size() const { return mEntries.size(); }

    // Handlers added during the raise are not called by it; removed ones are skipped.
    void raise(Args... args) const
    {
        if (mEntries.empty())
            return;
        auto snapshot = mEntries;
        for (auto& e : snapshot) {
            if (e->alive)
                e->handler(args...);
        }
    }

private:
    struct Entry {
        EventToken token;
        Handler handler;
        bool alive;
    };
    std::vector<std::shared_ptr<Entry>> mEntries;
    EventToken mNextToken = 0;
};

// Removes its handler when it goes out of scope.
template <typename... Args>
class ScopedHandler {
public:
    ScopedHandler() = default;
    ScopedHandler(Event<Args...>& ev, typename Event<Args...>::Handler h) : mEvent(&ev), mToken(ev.add(std::move(h))) {}
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;
    ScopedHandler(ScopedHandler&& o) noexcept : mEvent(o.mEvent), mToken(o.mToken) { o.mEvent = nullptr; }
    ScopedHandler& operator=(ScopedHandler&& o) noexcept
    {
        reset();
        mEvent = o.mEvent;
        mToken = o.mToken;
        o.mEvent = nullptr;
        return *this;
    }
    ~ScopedHandler() { reset(); }
    void reset()
    {
        if (mEvent)
            mEvent->remove(mToken);
        mEvent = nullptr;
    }

private:
    Event<Args...>* mEvent = nullptr;
    EventToken mToken = 0;
};

} // namespace mindi
