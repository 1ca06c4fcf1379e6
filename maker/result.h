// What the maker's steps give back: base's one error value, with the kinds
// of the maker's own failures. Nothing of the maker throws.
#pragma once

#include "base/error.h"
#include "base/utf8_literal.h"

#include <string>

namespace maker {

// Why a step of the maker failed, where a caller may go another way.
enum class Fault {
    failed,     // anything else; the message says what
    noSound,    // the file holds no sound to cut from
    cancelled,  // the stop asked for came first
};

using Error = base::Error<Fault>;
template <class T>
using Result = base::Result<T, Fault>;
using Status = base::Status<Fault>;
using base::Done;
using base::done;

// The maker's messages are UTF-8.
using base::utf8;

inline Error fail(const char8_t* text) { return base::fail(Fault::failed, text); }
inline Error fail(std::string text) { return base::fail(Fault::failed, std::move(text)); }
inline Error fail(Fault fault, const char8_t* text) { return base::fail(fault, text); }

}  // namespace maker
