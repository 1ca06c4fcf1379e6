// How many terminal columns a UTF-8 text takes: a wide or full-width
// character (CJK, full-width punctuation) two, a combining mark or a control
// character none, any other one. Bytes that are not UTF-8 take a column each,
// as a terminal shows them.
#pragma once

#include <cstddef>
#include <string_view>

namespace cli_words {

[[nodiscard]] std::size_t displayWidth(std::string_view text);

}  // namespace cli_words
