/*
 * Tests the PCRE2 wrapper directly: a pattern is compiled to a program, and a matcher runs it from
 * a given start under a match limit and, if one is passed, a work meter. The main concern is that
 * a search cut short answers outOfBounds, so that it cannot be taken for a true "no match".
 */
#include "regexp/pcre_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using regexp::Found;
using regexp::PcreMatcher;
using regexp::PcreProgram;
using regexp::WorkMeter;
using Span = PcreMatcher::Span;

TEST(PcreProgram, APatternPcre2RefusesHasNoProgram) {
    EXPECT_EQ(PcreProgram::compile("(a"), nullptr);
    const auto program = PcreProgram::compile("(a)(?:b)(c)");
    ASSERT_NE(program, nullptr);
    // The non-capturing group in the middle is not counted.
    EXPECT_EQ(program->groups(), 2);
}

TEST(PcreMatcher, AnAnchoredProgramMatchesOnlyWhereTheSearchStarts) {
    PcreMatcher matcher(PcreProgram::compile("a(b)", PcreProgram::anchoredAtStart), 1000);
    std::vector<Span> spans;
    // The anchor is the start offset passed in, not the start of the text: "xab" fails from 0 and
    // matches from 1. The spans still count from the start of the text, so group 1, the "b",
    // begins at 2.
    EXPECT_EQ(matcher.match("xab", 0, spans), Found::none);
    ASSERT_EQ(matcher.match("xab", 1, spans), Found::match);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].start, 1u);
    EXPECT_EQ(spans[0].end, 3u);
    EXPECT_EQ(spans[1].start, 2u);
}

TEST(PcreMatcher, ASearchPastItsBoundsSaysSoInsteadOfNoMatch) {
    // Every start position tries "(a+)+b" in all its ways before "c" can
    // match at the end: no required character lets PCRE2 skip the work.
    const std::string text = std::string(24, 'a') + "c";
    struct Case {
        const char* what;
        const char* pattern;
        PcreProgram::Kind kind;
        // The counted cases set this to its maximum, so that only the meter can stop them.
        uint32_t matchLimit;
        uint64_t steps;  // 0: no meter
        Found expected;
    } const cases[] = {
        {"within its match limit", "a*b|c", PcreProgram::plain, 1000, 0, Found::match},
        {"past its match limit", "(a+)+b|c", PcreProgram::plain, 1000, 0, Found::outOfBounds},
        {"a counted search within its steps", "a*b|c", PcreProgram::countingSteps, UINT32_MAX,
         100'000, Found::match},
        {"a counted search past its steps", "(a+)+b|c", PcreProgram::countingSteps, UINT32_MAX,
         100'000, Found::outOfBounds},
    };
    for (const auto& c : cases) {
        PcreMatcher matcher(PcreProgram::compile(c.pattern, c.kind), c.matchLimit);
        // With 0 steps the meter is built but not passed on, and the match limit alone bounds the
        // search.
        WorkMeter work(c.steps, std::chrono::hours(1));
        std::vector<Span> spans;
        EXPECT_EQ(matcher.match(text, 0, spans, c.steps == 0 ? nullptr : &work), c.expected)
            << c.what;
        if (c.steps == 0) continue;
        EXPECT_GT(work.used(), 0u) << c.what << ": a counted search spends its steps";
        // Ties the two reports together: the meter is spent exactly when the matcher says it ran
        // out of bounds.
        EXPECT_EQ(work.spent(), c.expected == Found::outOfBounds) << c.what;
    }
}

}  // namespace
