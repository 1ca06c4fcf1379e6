// A dropped uri-list (or a later start's addresses) over any bytes: every
// place is one line of it, a local path is absolute and has no NUL, and a
// path's own file:// address reads back to it.
#include "browser/ringtones/song_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const ringtones::NamedPlace& place : ringtones::readUriList(text)) {
        if (place.address.empty() || text.find(place.address) == std::string_view::npos)
            std::abort();
        if (!place.path) continue;
        const std::string& bytes = place.path->native();
        if (bytes.empty() || bytes.front() != '/' || bytes.find('\0') != std::string::npos)
            std::abort();
        const auto back = ringtones::readUriList(ringtones::fileAddress(*place.path));
        if (back.size() != 1 || back.front().path != place.path) std::abort();
    }
    return 0;
}
