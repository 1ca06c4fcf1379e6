// The two value types that every layer of Quorvel passes around.
#pragma once

#include <string>

namespace platform {

// A text: bytes in code page 936 (GBK), the code page of every caption and
// message. It ends at its first NUL byte wherever it is handed on as a C string.
using Text = std::string;

// A counted buffer of bytes: HTTP bodies and file contents. Empty when a fetch
// or a read fails.
using ByteSet = std::string;

}  // namespace platform
