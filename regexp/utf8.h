// The UTF-8 that the engines are handed: checked once, then walked by
// character.
#pragma once

#include <cstddef>
#include <string_view>

namespace regexp {

// Well-formed UTF-8 by the table of the Unicode standard: what both engines
// may be handed without checking it again.
[[nodiscard]] bool isWellFormedUtf8(std::string_view text);

// The bytes of the character that starts at `at` (1 for a byte that starts
// none), never past the end of the text.
[[nodiscard]] size_t codePointLength(std::string_view text, size_t at);

}  // namespace regexp
