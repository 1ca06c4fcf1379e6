/*
 * Feeds spans of bytes to Coverage and checks the count of distinct bytes and whether the file is
 * whole. Spans are half-open and may come in any order, overlap, repeat or run past the size,
 * where they are cut.
 */
#include "send/delivery.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sending {
namespace {

TEST(Coverage, CountsEachByteOnceAndIsWholeOnlyWhenEveryByteCame) {
    struct Case {
        const char* what;
        uint64_t size;
        std::vector<std::pair<uint64_t, uint64_t>> spans;  // [first, end)
        uint64_t covered;
        bool whole;
    };
    // Empty and reversed spans add nothing, yet {0, 0} makes a file of size 0 whole: a count equal
    // to the size is not enough until a span has been added.
    const Case cases[] = {
        {"nothing", 100, {}, 0, false},
        {"all at once", 100, {{0, 100}}, 100, true},
        {"two halves, the second first", 100, {{50, 100}, {0, 50}}, 100, true},
        {"a gap of one byte", 100, {{0, 49}, {50, 100}}, 99, false},
        {"the same span twice", 100, {{0, 60}, {0, 60}}, 60, false},
        {"overlaps bridged by a third", 100, {{0, 30}, {70, 100}, {20, 80}}, 100, true},
        {"a span swallowing others", 100, {{10, 20}, {30, 40}, {5, 95}}, 90, false},
        {"past the end is cut", 100, {{90, 500}}, 10, false},
        {"empty spans", 100, {{40, 40}, {70, 10}}, 0, false},
        {"an empty file, once asked for", 0, {{0, 0}}, 0, true},
        {"an empty file, never asked for", 0, {}, 0, false},
    };
    for (const auto& c : cases) {
        Coverage coverage(c.size);
        for (const auto& [first, end] : c.spans) coverage.add(first, end);
        EXPECT_EQ(coverage.covered(), c.covered) << c.what;
        EXPECT_EQ(coverage.whole(), c.whole) << c.what;
    }
}

TEST(Coverage, WhatASpanUnderWayWouldAdd) {
    Coverage coverage(100);
    coverage.add(0, 40);
    // Bytes 30 to 39 are already covered, so the span adds 20 to the 40.
    EXPECT_EQ(coverage.coveredWith(30, 60), 60u);
    EXPECT_EQ(coverage.covered(), 40u);  // unchanged
    coverage.clear();
    EXPECT_EQ(coverage.covered(), 0u);
    EXPECT_FALSE(coverage.whole());
}

}  // namespace
}  // namespace sending
