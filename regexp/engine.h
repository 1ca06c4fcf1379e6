// The engines behind the regex object, behind one face: RE2 for a pattern it
// can read, each search linear in the subject (where both engines read the
// pattern alike, PCRE2-JIT looks first, within a small match limit, and RE2
// takes the searches it gives up on); PCRE2 alone for lookahead and
// backreferences, every step of a search counted. Callers cannot tell which
// one runs.
#pragma once

#include "regexp/budget.h"
#include "regexp/dialect.h"
#include "regexp/match_collection.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace regexp {

enum class Found { match, none, outOfBounds };

class Engine {
public:
    using Span = ScriptMatchSpans::Span;

    virtual ~Engine() = default;
    // The leftmost match at or after start: spans[0] the whole, spans[i]
    // group i. outOfBounds when the search ran past its limits or the
    // call's work; the search spends what it does on the meter.
    [[nodiscard]] virtual Found search(std::string_view text, size_t start,
                                       std::vector<Span>& spans, WorkMeter& work) = 0;
    // The pattern's capturing groups.
    [[nodiscard]] virtual size_t groups() const = 0;
};

// The engine for a translated pattern; null when neither engine takes it.
[[nodiscard]] std::unique_ptr<Engine> makeEngine(const TranslatedPattern& translated);

}  // namespace regexp
