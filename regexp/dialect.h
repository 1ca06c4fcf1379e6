// Reads a pattern of the scripting regular-expression dialect and writes the
// same pattern in the syntax that RE2 and PCRE2 share, so that both engines
// give the dialect's meaning: "." is anything but "\n", \d \w \s are ASCII
// classes (\s with \v), [] matches nothing and [^] anything, an escaped
// letter without a meaning is that letter, \N is a backreference when group N
// exists and an octal escape otherwise. Ignoring case, each character and
// class is written as the characters that it matches by the dialect's rule
// (ECMAScript's Canonicalize), since the engines' own folding is Unicode's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace regexp {

struct TranslatedPattern {
    std::string pattern;             // UTF-8, with the case and multi-line flags in front
    bool needsBacktracking = false;  // lookahead or backreferences: not for RE2
    // Both engines give the pattern the same matches and groups, so PCRE2
    // may find them where it is quicker: no case folding, no multi-line
    // anchors, no word boundaries, and no repeated part that can match the
    // empty text.
    bool sameOnBothEngines = false;
    bool lineAnchors = false;  // "^" or "$" in multi-line mode
    int groupCount = 0;
};

// How deep groups may nest, and how many may capture: beyond, the pattern
// is not valid (deeper would exhaust the translator's stack, more the
// engines' memory).
inline constexpr int kMaxNesting = 1000;
inline constexpr int kMaxCapturingGroups = 200;

// How a pattern is read.
struct PatternOptions {
    bool ignoreCase = false;
    bool multiline = false;  // "^" and "$" at the ends of every line
    // In the dialect both "\n" and "\r" end a line; the engines' own
    // multi-line anchors know only "\n", which is right for a subject
    // without "\r". With crLineEnds the anchors are written as lookarounds
    // that know both, for PCRE2.
    bool crLineEnds = false;
};

// Empty when the pattern is not valid in the dialect.
[[nodiscard]] std::optional<TranslatedPattern> translatePattern(std::u16string_view pattern,
                                                                const PatternOptions& options = {});

}  // namespace regexp
