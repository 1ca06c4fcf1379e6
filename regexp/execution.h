// One Execute of the regex object: every match of an engine over a text,
// left to right and not overlapping, within the call's budget.
#pragma once

#include "regexp/budget.h"
#include "regexp/engine.h"
#include "regexp/match_collection.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace regexp {

// Every match in `text` (well-formed UTF-8), each search starting where the
// last match ended (a character on after an empty one); the first only
// without `global`. Empty once a search runs out of its bounds or the call's
// work, or the spans hold more than resultBytes: never part of the answer.
[[nodiscard]] std::optional<ScriptMatchSpans> findMatches(Engine& engine, std::string_view text,
                                                          bool global, size_t resultBytes,
                                                          WorkMeter& work);

}  // namespace regexp
