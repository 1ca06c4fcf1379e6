// The program's one regular-expression facility: compiles a pattern against
// one subject text in a single step, then hands out match texts and group
// texts by 1-based numbers. Texts are in the system code page; the engine
// behind it reads the subject once, converted to UTF-8, and the texts handed
// out are read from the subject where the engine found them.
#pragma once

#include "browser/listing/gbk_subject.h"
#include "platform/text.h"
#include "regexp/script_regexp.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace listing {

using platform::Text;
using namespace platform::literals;

// How compile reads the pattern.
struct RegexOptions {
    bool caseSensitive = false;
    bool multiline = true;  // "^" and "$" at the ends of every line
    bool global = true;     // every match, not the first only
    // Every "#引号" of the pattern becomes a double quote.
    bool expandQuoteMarker = false;
};

class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // True when the engine accepted the pattern and ran it over the subject.
    // The matcher keeps the subject (moved in, where the caller can).
    [[nodiscard]] bool compile(const Text& pattern, Text subject, const RegexOptions& options = {});

    // The engine's pattern as it now stands; empty without an engine.
    [[nodiscard]] Text currentPattern() const;

    // The subject with its matches replaced by the engine's rules.
    [[nodiscard]] Text replace(const Text& replacement) const;

    [[nodiscard]] int32_t matchCount() const;

    // Match `index` (from 1); the empty text for an index out of range. The
    // position, when asked for, is the match's 0-based byte offset in the
    // subject, or -2 when it is not found.
    [[nodiscard]] Text matchText(int index, int* position = nullptr) const;

    // Group `groupIndex` (from 1) of match `matchIndex` (from 1); the empty
    // text for a group that took no part or an index out of range.
    [[nodiscard]] Text subMatchText(int matchIndex, int groupIndex, int* position = nullptr) const;

    // The number of groups of the first match; 0 without a match.
    [[nodiscard]] int32_t subMatchCount() const;

private:
    using Span = regexp::ScriptMatchSpans::Span;
    [[nodiscard]] const Span* spanOf(int matchIndex, int groupIndex) const;
    [[nodiscard]] int positionOf(const Span& match, const Text& found) const;

    std::unique_ptr<regexp::ScriptRegExp> engine_;
    std::optional<regexp::ScriptMatchSpans> matches_;
    GbkSubject subject_;
};

}  // namespace listing
