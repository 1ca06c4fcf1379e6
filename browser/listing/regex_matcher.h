// The program's one regular-expression facility: compiles a pattern against
// one subject text in a single step, then hands out match texts and group
// texts by 1-based numbers. Texts are in the system code page; the engine
// behind it works on UTF-16.
#pragma once

#include "platform/script_regexp.h"
#include "platform/text.h"

#include <cstdint>
#include <memory>

namespace listing {

using platform::Text;
using namespace platform::literals;

class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // True when the engine accepted the pattern and ran it over the subject.
    // With expandQuoteMarker, every "#引号" of the pattern becomes a double quote.
    [[nodiscard]] bool compile(const Text& pattern, const Text& subject, bool caseSensitive = false,
                               bool multiline = true, bool global = true,
                               bool expandQuoteMarker = false);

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
    [[nodiscard]] int positionOf(const platform::ScriptMatch& match, const Text& found) const;

    std::unique_ptr<platform::ScriptRegExp> engine_;
    std::shared_ptr<const platform::ScriptMatchCollection> matches_;
    Text subject_;
};

}  // namespace listing
