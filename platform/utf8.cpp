/*
 * Decodes one character from its lead byte and the ranges allowed for the bytes after it; the
 * whole-text check advances by the decoded lengths and passes over ASCII separately.
 */
#include "platform/utf8.h"

#include "platform/ascii_run.h"

namespace platform {

Utf8Sequence utf8SequenceAt(std::string_view text, size_t at) {
    // Past the end this gives 0, which no tail range admits, so a cut-off sequence fails like a
    // malformed one.
    auto byte = [&](size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    auto isTail = [](unsigned b, unsigned low = 0x80, unsigned high = 0xBF) {
        return b >= low && b <= high;
    };
    const unsigned b0 = byte(0);
    if (b0 < 0x80) return {static_cast<char32_t>(b0), 1};
    if (b0 >= 0xC2 && b0 <= 0xDF && isTail(byte(1)))
        return {static_cast<char32_t>((b0 & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // E0 80..9F would be overlong, and ED A0 80 would decode to the surrogate U+D800.
        const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
        if (isTail(byte(1), low, high) && isTail(byte(2)))
            return {
                static_cast<char32_t>((b0 & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)),
                3};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // F0 80..8F would be overlong, and F4 90 80 80 would decode to U+110000.
        const unsigned low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
        if (isTail(byte(1), low, high) && isTail(byte(2)) && isTail(byte(3)))
            return {static_cast<char32_t>((b0 & 0x07) << 18 | (byte(1) & 0x3F) << 12 |
                                          (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F)),
                    4};
    }
    return {0, 0};
}

bool isUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            at = endOfAscii(text, at);
            continue;
        }
        const Utf8Sequence sequence = utf8SequenceAt(text, at);
        // Length 0 must end the loop, since adding it would never move at forward.
        if (sequence.length == 0) return false;
        at += sequence.length;
    }
    return true;
}

}  // namespace platform
