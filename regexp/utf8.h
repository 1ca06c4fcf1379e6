// The UTF-8 that the engines are handed (checked once, by platform::isUtf8),
// walked by character.
#pragma once

#include <cstddef>
#include <string_view>

namespace regexp {

// The bytes of the character that starts at `at` (1 for a byte that starts
// none), never past the end of the text.
[[nodiscard]] size_t codePointLength(std::string_view text, size_t at);

}  // namespace regexp
