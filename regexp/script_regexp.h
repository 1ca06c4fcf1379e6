// The scripting regular-expression object: properties IgnoreCase, Multiline,
// Global and Pattern, methods Execute and Replace, a match collection with
// Count and a 0-based Item, matches with Value, FirstIndex (in UTF-16 units)
// and SubMatches. Texts are UTF-16, as the object's own strings are.
//
// A pattern without lookahead or backreferences runs on RE2: each search is
// linear in the subject (where both engines read the pattern alike, PCRE2-JIT
// looks first, within a small match limit, and RE2 takes the searches it
// gives up on). A pattern with them, and one with multi-line anchors over a
// subject holding "\r", runs on PCRE2 (with JIT), which counts the steps of
// every search and is bounded by a match limit of 10 million steps and
// 64 MiB of heap at each call. Callers cannot tell which one ran.
//
// The dialect is ECMAScript's (version 3) but where it says otherwise, and
// the object keeps to it but for limits of the engines, checked against
// node's engine by the tests:
// - "." matches everything but "\n"; "\s" is [ \f\n\r\t\v] only; "\nm" is
//   backreference n and a literal m when group n exists and group nm does not;
//   "\n" and "\r" each end a line for the multi-line "^" and "$";
// - a repeated group keeps an empty last iteration and, in the groups inside
//   it, the captures of earlier iterations (the engines' rule, not the
//   dialect's);
// - the object works in code points where the dialect counts UTF-16 units: a
//   surrogate pair is one "." match and "\uD83D" never matches. Texts that
//   reach it from the code-page layer never hold surrogates.
// - ignoring case, characters match by the dialect's rule (their one-unit
//   upper cases are the same, and a non-ASCII character never matches an
//   ASCII one: "k" matches "K" but not the Kelvin sign), but a
//   backreference compares its group by Unicode's case folding, as PCRE2
//   does, so that "(k)\1" matches "k" and the Kelvin sign.
//
// The bounds of the object:
// - a pattern nests its groups at most 1000 deep and holds at most 200
//   capturing groups; beyond that it is not valid;
// - every Execute and Replace ends once it has spent its work budget (in
//   engine steps, RegExpBudget), so that the same call gets the same answer
//   on any machine, and holds at most its result budget (256 MiB of matches,
//   groups or replaced text); a call past either fails as an invalid
//   pattern does (Execute null, Replace empty), never with part of the
//   answer. A wall-clock guard far above the work ends what the steps do not
//   see: RE2 reads ahead of a match it finds to be sure of it, and a pattern
//   whose every search reads to the end of the subject (".*x|a") is only
//   charged up to its matches.
#pragma once

#include "regexp/budget.h"
#include "regexp/dialect.h"
#include "regexp/match_collection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace regexp {

class Engine;  // RE2 or PCRE2 behind one face

class ScriptRegExp {
public:
    ScriptRegExp();
    ~ScriptRegExp();
    ScriptRegExp(const ScriptRegExp&) = delete;
    ScriptRegExp& operator=(const ScriptRegExp&) = delete;

    [[nodiscard]] bool IgnoreCase() const { return options_.ignoreCase; }
    void setIgnoreCase(bool value);
    [[nodiscard]] bool Multiline() const { return options_.multiline; }
    void setMultiline(bool value);
    [[nodiscard]] bool Global() const { return global_; }
    void setGlobal(bool value) { global_ = value; }
    [[nodiscard]] const std::u16string& Pattern() const { return pattern_; }
    void setPattern(std::u16string pattern);

    // The bounds of each later call.
    void setBudget(const RegExpBudget& budget) { budget_ = budget; }
    // The steps that the last Execute, ExecuteUtf8 or Replace spent.
    [[nodiscard]] std::uint64_t lastWork() const { return lastWork_; }

    // The object has no single-line mode: the write fails and changes nothing.
    [[nodiscard]] bool setSingleline(bool) { return false; }

    // Every match (or the first only, with Global off), left to right and not
    // overlapping. Null when the pattern is not valid.
    [[nodiscard]] std::shared_ptr<const ScriptMatchCollection> Execute(std::u16string_view subject);

    // Execute over UTF-8 text, answering byte offsets. Empty when the
    // pattern is not valid or the text is not well-formed UTF-8.
    [[nodiscard]] std::optional<ScriptMatchSpans> ExecuteUtf8(std::string_view text);

    // The subject with its matches (or the first only) replaced. The
    // replacement understands $& $` $' $$ and group references $n and $nn.
    // Empty when the pattern is not valid.
    [[nodiscard]] std::optional<std::u16string> Replace(std::u16string_view subject,
                                                        std::u16string_view replacement);

private:
    // The engine for the pattern as the options read it, compiled on first
    // use after a change; null when the pattern is not valid.
    [[nodiscard]] Engine* engineFor(std::string_view text);
    [[nodiscard]] std::optional<ScriptMatchSpans> spansOf(std::string_view text);

    PatternOptions options_;  // crLineEnds stays off: the engine for "\r" reads a copy with it on
    bool global_ = false;
    std::u16string pattern_;
    RegExpBudget budget_;
    std::uint64_t lastWork_ = 0;
    std::unique_ptr<Engine> engine_;
    bool engineTried_ = false;
    bool lineAnchors_ = false;          // the pattern has multi-line anchors
    std::unique_ptr<Engine> crEngine_;  // for them over a subject with "\r"
    bool crEngineTried_ = false;
};

}  // namespace regexp
