/*
 * Judges a character's length by its lead byte alone, clipped so a cut-off last character stays
 * inside the text.
 */
#include "regexp/utf8.h"

#include <algorithm>

namespace regexp {

size_t codePointLength(std::string_view text, size_t at) {
    // at must be below text.size().
    const auto b = static_cast<unsigned char>(text[at]);
    const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - at);
}

}  // namespace regexp
