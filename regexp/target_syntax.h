// The syntax that RE2 and PCRE2 share, as the dialect's translator writes
// it: code points as literals, and the members of the class escapes.
#pragma once

#include "regexp/ignore_case.h"

#include <string>

namespace regexp {

// A code point as a literal of the target syntax: controls, DEL and
// surrogates as "\x{...}", the syntax's own characters escaped, the rest as
// UTF-8.
[[nodiscard]] std::string targetLiteral(char32_t c);

// The members of \s as the dialect reads it ([ \f\n\r\t\v]), for use in a class.
inline constexpr const char* kSpaceMembers = "\\t\\n\\x{B}\\f\\r\\x{20}";
// The complements, spelt out for use inside a class, where the engines' own
// \S \D \W would bring their own meanings (RE2's \S takes in \v).
inline constexpr const char* kNotSpaceMembers = "\\x{0}-\\x{8}\\x{E}-\\x{1F}\\x{21}-\\x{10FFFF}";
inline constexpr const char* kNotDigitMembers = "\\x{0}-\\x{2F}\\x{3A}-\\x{10FFFF}";
inline constexpr const char* kNotWordMembers =
    "\\x{0}-\\x{2F}\\x{3A}-\\x{40}\\x{5B}-\\x{5E}\\x{60}\\x{7B}-\\x{10FFFF}";

// The members of a class escape (\d \D \w \W \s \S, by its letter) as
// ranges, in order.
[[nodiscard]] CodePointRanges classEscapeRanges(char32_t letter);

}  // namespace regexp
