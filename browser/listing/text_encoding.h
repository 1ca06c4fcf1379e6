// The conversions between the catalogue site's UTF-8 and the program's GBK
// texts. Each step is a measuring call and a converting call of the code-page
// layer; a fetched page, the one big text, goes straight from UTF-8 to GBK
// with the same result as the two steps through UTF-16.
#pragma once

#include "platform/codepage.h"
#include "platform/text.h"

#include <string>

namespace listing {

using platform::Bytes;
using platform::Text;

// UTF-16 byte sets hold little-endian code units, two bytes a unit.

// UTF-8 bytes, the length explicit, to UTF-16 without a terminator. A NUL byte
// becomes a NUL unit; malformed UTF-8 becomes U+FFFD.
[[nodiscard]] Bytes utf8ToUtf16(const Bytes& utf8);

// UTF-16 (an odd last byte ignored) to GBK, composing base characters with
// their non-spacing marks where GBK has the precomposed character. Characters
// GBK lacks become "?". The text ends at the first NUL.
[[nodiscard]] Text utf16ToGbkText(const Bytes& utf16);

// Bytes in a code page, read up to and including their NUL, to UTF-16 with
// the terminator.
[[nodiscard]] Bytes codePageTextToUtf16(std::string_view text,
                                        unsigned codePage = platform::kCodePageUtf8);

// UTF-16, read up to and including its first NUL unit, to bytes in a code page.
[[nodiscard]] std::string utf16ToCodePageText(const Bytes& utf16,
                                              unsigned codePage = platform::kCodePageSystem);

// A fetched page's body to text: utf16ToGbkText(utf8ToUtf16(utf8)).
[[nodiscard]] Text utf8ToGbkText(const Bytes& utf8);

// A text to its UTF-8 bytes.
[[nodiscard]] Bytes gbkTextToUtf8Text(const Text& text);

}  // namespace listing
