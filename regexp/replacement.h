// Replacement by the regex object's rules: the replacement text understands
// $& $` $' $$ and group references $n and $nn; a "$" that makes none of them
// (a group that does not exist) stays literal.
#pragma once

#include "regexp/match_collection.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regexp {

// The subject with each match of the collection replaced. Empty when the
// result would be longer than limitUnits; it is measured before it is built,
// so that such a call fails without holding any of it.
[[nodiscard]] std::optional<std::u16string> replaceMatches(std::u16string_view subject,
                                                           std::u16string_view replacement,
                                                           const ScriptMatchCollection& matches,
                                                           size_t limitUnits);

// Expands a replacement text for one match, by the object's rules for $
// references. groups holds the match's groups from 1 (index 0 is unused).
// False, with out cut short, once out holds more than limitUnits.
[[nodiscard]] bool expandReplacement(std::u16string& out, std::u16string_view replacement,
                                     std::u16string_view subject, size_t matchStart,
                                     size_t matchEnd,
                                     const std::vector<std::optional<std::u16string_view>>& groups,
                                     size_t limitUnits);

}  // namespace regexp
