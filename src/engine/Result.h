// Result of an operation that can fail for reasons outside the program (files, network, user
// text). Programmer errors are assertions instead.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace mindi {

struct Error {
    std::string message;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : mData(std::move(value)) {}
    Result(Error err) : mData(std::move(err)) {}

    bool ok() const { return mData.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(mData); }
    const T& value() const { return std::get<0>(mData); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const std::string& error() const { return std::get<1>(mData).message; }

private:
    std::variant<T, Error> mData;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error err) : mError(std::move(err.message)), mOk(false) {}
    bool ok() const { return mOk; }
    explicit operator bool() const { return mOk; }
    const std::string& error() const { return mError; }

private:
    std::string mError;
    bool mOk = true;
};

} // namespace mindi
