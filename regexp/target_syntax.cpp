/*
 * Spells single code points as pattern text and lists the members of class escapes as ascending
 * ranges; the functions share no state.
 */
#include "regexp/target_syntax.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace regexp {
namespace {

std::string hexEscape(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
    return buffer;
}

}  // namespace

std::string targetLiteral(char32_t c) {
    // Surrogates have no well-formed UTF-8 encoding, so they are written by number.
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) return hexEscape(c);
    if (c < 0x80) {
        const char ch = static_cast<char>(c);
        if (std::string_view("\\.+*?()|[]{}^$-").find(ch) != std::string_view::npos)
            return std::string("\\") + ch;
        return std::string(1, ch);
    }
    char buffer[4];
    int32_t length = 0;
    // The macro checks no bounds; four bytes suffice only up to 0x10FFFF.
    U8_APPEND_UNSAFE(buffer, length, c);
    return std::string(buffer, static_cast<size_t>(length));
}

CodePointRanges classEscapeRanges(char32_t letter) {
    CodePointRanges ranges;
    // Setting bit 0x20 folds "D" onto "d"; the case is looked at again below.
    switch (letter | 0x20) {
        case 'd':
            ranges = {{'0', '9'}};
            break;
        case 'w':
            ranges = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
            break;
        default:
            ranges = {{0x09, 0x0D}, {0x20, 0x20}};
            break;
    }
    if (letter >= 'a') return ranges;
    CodePointRanges complement;
    // Collects the gaps between the ranges, which must be ascending: "D" gives 0-0x2F, then
    // 0x3A-0x10FFFF.
    char32_t next = 0;
    for (const auto& [low, high] : ranges) {
        if (low > next) complement.emplace_back(next, low - 1);
        next = high + 1;
    }
    complement.emplace_back(next, 0x10FFFF);
    return complement;
}

}  // namespace regexp
