// The one error value of the cores: a step that fails says why as a code, on
// which its callers branch, and a sentence for the user, in Chinese and
// UTF-8 (the program's own sentences, never catalogue texts). A step gives
// a Result, its value or that error, or a Status, done or that error.
// Nothing of the cores throws across a boundary.
//
// The code is an enum of the core that fails, carried in this one shape, and
// not one enum of kinds here: a core's callers branch on that core's own
// kinds (a rename's name already taken or its file gone, a file without a
// trash, a library missing or without its entry, a song without sound),
// which mean nothing to another core. Kept beside the function that gives
// them, the kinds are read where they are made, a switch over them is
// checked whole by the compiler, and this folder names no core's words. A
// step whose callers never branch on why takes Fault, its one kind. Every
// error is shown alike, by its message.
#pragma once

#include "base/utf8_literal.h"

#include <optional>
#include <string>
#include <utility>

namespace base {

// The code of a step whose callers do not ask why it failed.
enum class Fault { failed };

template <class Code = Fault>
struct Error {
    Code code{};
    std::string message;  // UTF-8, for the user
};

template <class Code>
Error<Code> fail(Code code, std::string message) {
    return Error<Code>{code, std::move(message)};
}
template <class Code>
Error<Code> fail(Code code, const char8_t* message) {
    return Error<Code>{code, utf8(message)};
}
inline Error<> fail(std::string message) { return Error<>{Fault::failed, std::move(message)}; }
inline Error<> fail(const char8_t* message) { return Error<>{Fault::failed, utf8(message)}; }

// A value, or the error that says why there is none.
template <class T, class Code = Fault>
class [[nodiscard]] Result {
public:
    using Value = T;
    using Failure = Error<Code>;

    Result(T value) : value_(std::move(value)) {}
    Result(Error<Code> error) : error_(std::move(error)) {}

    [[nodiscard]] bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // The value; only when ok().
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    // The error and its code, read only when not ok(): a result that holds
    // a value has no error, and its code() would be merely the first kind.
    [[nodiscard]] const Error<Code>& error() const { return error_; }
    [[nodiscard]] Code code() const { return error_.code; }
    // The error's sentence; empty when ok().
    [[nodiscard]] const std::string& message() const { return error_.message; }

private:
    std::optional<T> value_;
    Error<Code> error_;
};

// What a step that gives nothing but success yields: return done();
struct Done {};
inline Done done() { return {}; }

// Done, or the error that says why not.
template <class Code = Fault>
using Status = Result<Done, Code>;

}  // namespace base
