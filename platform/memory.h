// The process's own memory, as the system holds it.
#pragma once

#include <string_view>

namespace platform {

// Lets go of the resident pages of the read-only mappings of a file (those
// whose path holds fileName) that hold nothing but the file's own bytes:
// no page of them was ever written. They stay in the system's page cache and
// come back at their next use, as the code of a library does. Mappings with a
// written page, and writable ones, are left alone. Returns how many KiB were
// resident in the mappings let go.
long releaseUnwrittenPagesOf(std::string_view fileName);

}  // namespace platform
