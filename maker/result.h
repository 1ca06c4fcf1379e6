// What the maker's steps give back: a value, or one message that says in
// Chinese (UTF-8) why there is none. Nothing of the maker throws.
#pragma once

#include "base/utf8_literal.h"

#include <optional>
#include <string>
#include <utility>

namespace maker {

// The message of a failed step, UTF-8.
struct Failure {
    std::string message;
};

// The maker's messages are UTF-8.
using base::utf8;

inline Failure fail(const char8_t* text) { return Failure{utf8(text)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& message() const { return failure_.message; }
    const Failure& failure() const { return failure_; }

private:
    std::optional<T> value_;
    Failure failure_;
};

// A step that gives nothing but success or a failure.
struct Done {};
using Status = Result<Done>;
inline Status done() { return Done{}; }

}  // namespace maker
