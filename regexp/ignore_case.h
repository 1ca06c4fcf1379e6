// The dialect's ignore-case rule (ECMAScript's Canonicalize): a character
// stands for its upper case where that is one UTF-16 unit, and a non-ASCII
// character never for an ASCII one; two characters match when they stand for
// the same. Characters above the BMP are two units to the dialect, each its
// own, and match only themselves.
#pragma once

#include <utility>
#include <vector>

namespace regexp {

// Code points from first to second, both included.
using CodePointRanges = std::vector<std::pair<char32_t, char32_t>>;

// The characters that match c, c among them, in order; empty when c matches
// only itself.
[[nodiscard]] const std::vector<char32_t>& caseMates(char32_t c);

// The characters that the rule adds to a class of these ranges: those that
// match a member without being one, in order.
[[nodiscard]] std::vector<char32_t> caseMatesOutside(CodePointRanges ranges);

}  // namespace regexp
