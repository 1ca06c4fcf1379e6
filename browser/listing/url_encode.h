// Percent-encoding of texts for URL queries.
#pragma once

#include "platform/text.h"

#include <string_view>

namespace listing {

using platform::Text;

// Every byte becomes "%" and two upper-case hex digits, except, with
// keepSafeCharacters, "-", ".", digits and ASCII letters, which are copied.
// With toUtf8 the text's UTF-8 form is encoded instead of its GBK bytes.
[[nodiscard]] Text urlEncode(const Text& text, bool keepSafeCharacters = false,
                             bool toUtf8 = false);

// A query value: every byte but ASCII letters, digits, "-", ".", "_" and "~"
// becomes "%" and two upper-case hex digits.
[[nodiscard]] Text queryValueEncode(const Text& text);

}  // namespace listing
