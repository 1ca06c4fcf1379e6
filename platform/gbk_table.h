// Code page 936 as two lookup tables, read once from ICU's windows-936-2000
// converter, so that converting is a table look-up per character.
#pragma once

#include <string>
#include <string_view>

namespace platform::gbk {

// GBK bytes to UTF-16. A byte sequence that the code page does not define
// becomes "?".
[[nodiscard]] std::u16string decode(std::string_view bytes);

// UTF-16 to GBK bytes. A character that the code page lacks, and an unpaired
// surrogate, becomes "?".
[[nodiscard]] std::string encode(std::u16string_view units);

// Whether the code page has the character.
[[nodiscard]] bool has(char32_t c);

}  // namespace platform::gbk
