// Well-formed UTF-8 by the table of the Unicode standard (no overlong forms,
// no surrogates, nothing past U+10FFFF): the one check of the program, for
// the system's names and for the texts the engines are handed.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// One character of UTF-8 at a place of a text.
struct Utf8Sequence {
    char32_t character = 0;
    size_t length = 0;  // 0: the bytes there begin no well-formed character
};

// The character that starts at text[at], never read past the end of the
// text; at must be inside the text.
[[nodiscard]] Utf8Sequence utf8SequenceAt(std::string_view text, size_t at);

// Whether the whole text is well-formed UTF-8.
[[nodiscard]] bool isUtf8(std::string_view text);

}  // namespace platform
