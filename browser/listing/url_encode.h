// Percent-encoding of texts for URL queries.
#pragma once

#include "platform/text.h"

namespace listing {

// Every byte becomes "%" and two upper-case hex digits, except, with
// keepSafeCharacters, "-", ".", digits and ASCII letters, which are copied.
// With toUtf8 the text's UTF-8 form is encoded instead of its GBK bytes.
[[nodiscard]] platform::Text urlEncode(const platform::Text& text, bool keepSafeCharacters = false,
                                       bool toUtf8 = false);

// A query value: every byte but ASCII letters, digits, "-", ".", "_" and "~"
// becomes "%" and two upper-case hex digits.
[[nodiscard]] platform::Text queryValueEncode(const platform::Text& text);

}  // namespace listing
