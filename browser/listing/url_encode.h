// Percent-encoding of texts for URL queries.
#pragma once

#include "platform/text.h"

#include <string_view>

namespace listing {

using platform::Text;

// How urlEncode writes a text.
struct UrlEncoding {
    // "-", ".", digits and ASCII letters copied as they are.
    bool keepSafeCharacters = false;
    // The text's UTF-8 form encoded instead of its GBK bytes.
    bool asUtf8 = false;
};

// Every byte becomes "%" and two upper-case hex digits, but those that the
// encoding keeps.
[[nodiscard]] Text urlEncode(const Text& text, UrlEncoding encoding = {});

// A query value: every byte but ASCII letters, digits, "-", ".", "_" and "~"
// becomes "%" and two upper-case hex digits.
[[nodiscard]] Text queryValueEncode(const Text& text);

}  // namespace listing
