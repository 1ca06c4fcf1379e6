/*
 * Walks /proc/self/smaps and uses madvise to drop resident pages that can be read back from their
 * file. Each mapping is a header line followed by its fields, so one is gathered at a time and
 * settled when the next header or the end of the listing shows it complete. If the listing cannot
 * be opened, the result is 0.
 */
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

// The defaults make release pass a mapping over, which covers the empty one before the first
// header.
struct Mapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
    bool writable = true;
    bool named = false;
    long residentKiB = 0;
    long anonymousKiB = -1;  // unknown until its line is read
};

long release(const Mapping& mapping) {
    // Only a mapping known to hold no page of its own.
    if (!mapping.named || mapping.writable || mapping.anonymousKiB != 0 || mapping.residentKiB == 0)
        return 0;
    // On a private mapping this discards changed pages for good, hence the test for zero anonymous
    // memory above.
    if (::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start,
                  MADV_DONTNEED) != 0)
        return 0;
    return mapping.residentKiB;
}

}  // namespace

long releaseUnwrittenPagesOf(std::string_view fileName) {
    std::ifstream smaps("/proc/self/smaps");
    long released = 0;
    Mapping mapping;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        char permissions[5] = {};
        // Only a header gives all three values. In "Anonymous:" the A reads as a hex digit, but no
        // dash follows.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) == 3) {
            released += release(mapping);
            mapping = Mapping{start, end, permissions[1] == 'w',
                              line.find(fileName) != std::string::npos};
            continue;
        }
        std::istringstream fields(line);
        std::string name;
        long kib = 0;
        fields >> name >> kib;
        if (name == "Rss:") mapping.residentKiB = kib;
        if (name == "Anonymous:") mapping.anonymousKiB = kib;
    }
    return released + release(mapping);
}

}  // namespace platform
