// Code-page conversions with the semantics of the two classic conversion calls:
// a measuring call (capacity 0) answers the size the output needs, a converting
// call writes it, and either answers 0 when it fails.
//
// Code pages: 65001 (UTF-8), 936 (GBK, the windows-936-2000 table, so 0x80 is
// the euro sign) and 0, the system default, which for this program is 936.
#pragma once

#include "platform/text.h"

#include <string>
#include <string_view>

namespace platform {

inline constexpr unsigned kCodePageSystem = 0;
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// Converting to a multi-byte code page: a base character followed by
// non-spacing marks becomes the precomposed character where the target code
// page has one.
inline constexpr unsigned kCompositeCheck = 0x200;

// sourceLength is a count of bytes, or -1 to read up to and including the
// terminating NUL. Malformed UTF-8 becomes U+FFFD. Returns the number of UTF-16
// units written, or needed when targetCapacity is 0; 0 on failure (an empty or
// null source, an unknown code page, flags the code page does not take, a
// target too small).
[[nodiscard]] int multiByteToWideChar(unsigned codePage, unsigned flags, const char* source,
                                      int sourceLength, char16_t* target, int targetCapacity);

// sourceLength is a count of UTF-16 units, or -1 to read up to and including
// the terminating NUL unit. Characters that the code page lacks become its
// default character "?" (UTF-8 has every character; an unpaired surrogate
// becomes U+FFFD there). Returns the number of bytes written, or needed when
// targetCapacity is 0; 0 on failure.
[[nodiscard]] int wideCharToMultiByte(unsigned codePage, unsigned flags, const char16_t* source,
                                      int sourceLength, char* target, int targetCapacity);

// Whole-string conversions for the boundaries with the operating system and
// Qt, whose side is UTF-8 or UTF-16. A NUL inside the input is converted like
// any other character. These are the only ways between a text and the
// system's strings.
[[nodiscard]] std::u16string toUtf16(std::string_view bytes, unsigned codePage);
[[nodiscard]] std::string fromUtf16(std::u16string_view units, unsigned codePage);
[[nodiscard]] std::u16string gbkToUtf16(const Text& text);
[[nodiscard]] Text utf16ToGbk(std::u16string_view units);
[[nodiscard]] std::string gbkToUtf8(const Text& text);
// utf8ToGbk is declared with the text type.

// UTF-8 to GBK as toUtf16 and then a conversion with kCompositeCheck give,
// in one pass.
[[nodiscard]] Text utf8ToGbkComposed(std::string_view utf8);

}  // namespace platform
