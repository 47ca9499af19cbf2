// Outcome of a step that can fail for reasons outside the program: a value, or an error of
// the caller's choosing. Nothing in the service throws across a unit boundary; failures travel
// in this type instead.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace mindi::backend {

template <typename E>
struct Failure {
    E error;
};

template <typename E>
Failure<E> fail(E error)
{
    return Failure<E>{std::move(error)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(T value) : mData(std::in_place_index<0>, std::move(value)) {}
    Result(Failure<E> failure) : mData(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return mData.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value()
    {
        assert(ok());
        return std::get<0>(mData);
    }
    const T& value() const
    {
        assert(ok());
        return std::get<0>(mData);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const E& error() const
    {
        assert(!ok());
        return std::get<1>(mData);
    }

private:
    std::variant<T, E> mData;
};

struct Unit {};

} // namespace mindi::backend
