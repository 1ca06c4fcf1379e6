// Writing the whole of a buffer to a descriptor: the one loop of the engine's
// records, the platform layer's files and the trash, and Download's log.
#pragma once

#include <string_view>

namespace storing {

// Writes every byte of `bytes` to fd, going on after a signal and after a
// short write. False when the system refuses a write (errno tells why) or
// writes nothing.
[[nodiscard]] bool writeAll(int fd, std::string_view bytes);

}  // namespace storing
