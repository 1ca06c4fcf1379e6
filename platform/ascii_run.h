// Where a run of ASCII bytes ends, eight bytes a step: most of a web page is
// ASCII, and the converters copy such runs whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

// The first byte at or after `from` that is 0x80 or above; text.size() if none.
[[nodiscard]] inline size_t endOfAscii(std::string_view text, size_t from) {
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    while (from + 8 <= text.size()) {
        uint64_t word;
        std::memcpy(&word, text.data() + from, 8);
        if (word & kHighBits) break;
        from += 8;
    }
    while (from < text.size() && static_cast<unsigned char>(text[from]) < 0x80) ++from;
    return from;
}

}  // namespace platform
