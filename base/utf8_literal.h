// A u8"…" literal as the std::string of UTF-8 bytes that messages, paths and
// Qt's strings take.
#pragma once

#include <string>

namespace base {

inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace base
