/*
 * Checks the bookkeeping of which bytes of a file are there and who fetches the rest. Ranges are
 * half-open, so {0, 10} and {10, 20} touch without sharing a byte. A ByteRangeSet keeps its ranges
 * sorted, merged and apart, and its size, cover, gaps and runs are all answered from them.
 * Splitting works on Shares instead and changes the one it takes from.
 */
#include "engine/byte_ranges.h"

#include <gtest/gtest.h>

namespace {

using engine::ByteRange;
using engine::ByteRangeSet;
using engine::Share;

TEST(ByteRangeSet, MergesWhatTouchesOrOverlaps) {
    struct Case {
        const char* what;
        std::vector<ByteRange> added;
        // In the row with several, {3, 22} bridges both gaps and leaves one range from 0 to 25. A
        // range whose end is not past its start, such as {7, 3}, adds nothing.
        std::vector<ByteRange> kept;
    } const cases[] = {
        {"apart", {{0, 10}, {20, 30}}, {{0, 10}, {20, 30}}},
        {"touching", {{0, 10}, {10, 20}}, {{0, 20}}},
        {"out of order", {{20, 30}, {0, 10}, {10, 20}}, {{0, 30}}},
        {"overlapping several", {{0, 5}, {10, 15}, {20, 25}, {3, 22}}, {{0, 25}}},
        {"inside another", {{0, 100}, {10, 20}}, {{0, 100}}},
        {"empty ones", {{5, 5}, {7, 3}}, {}},
    };
    for (const auto& c : cases) {
        ByteRangeSet set;
        for (const ByteRange& r : c.added) set.add(r);
        EXPECT_EQ(set.ranges(), c.kept) << c.what;
    }
}

TEST(ByteRangeSet, SizeCoverAndWhatIsMissing) {
    ByteRangeSet set;
    set.add({10, 20});
    set.add({30, 40});
    EXPECT_EQ(set.size(), 20u);
    EXPECT_TRUE(set.covers({12, 18}));
    // Both ends lie in kept bytes, but the gap from 20 to 30 is between them.
    EXPECT_FALSE(set.covers({15, 35}));
    EXPECT_EQ(set.missing(50), (std::vector<ByteRange>{{0, 10}, {20, 30}, {40, 50}}));
    // The total of 35 falls inside a kept range, so no gap follows it.
    EXPECT_EQ(set.missing(35), (std::vector<ByteRange>{{0, 10}, {20, 30}}));
    EXPECT_EQ(ByteRangeSet().missing(7), (std::vector<ByteRange>{{0, 7}}));
}

TEST(TakeHalfOfLargest, SplitsTheLargestShareAndLeavesNoPieceUnderTheMinimum) {
    Share a{0, 100}, b{200, 600}, c{700, 750};
    // Passed as pointers because the share that is split is shortened in place.
    std::vector<Share*> shares = {&a, &b, &c};
    const auto taken = engine::takeHalfOfLargest(shares, 100);
    ASSERT_TRUE(taken);
    // b has 400 bytes left, the most of the three, so its upper 200 are taken.
    EXPECT_EQ(*taken, (ByteRange{400, 600}));
    EXPECT_EQ(b.end, 400u) << "the share it came from ends where it begins";
    // 200 left in b and 100 in a: nothing is split below two pieces of 100.
    EXPECT_TRUE(engine::takeHalfOfLargest(shares, 100));
    // The second call cut b to 200-300, so the largest shares hold 100 bytes and cannot give two
    // pieces of 100.
    EXPECT_FALSE(engine::takeHalfOfLargest(shares, 100));
    EXPECT_FALSE(engine::takeHalfOfLargest({}, 1));
}

}  // namespace

namespace {

TEST(ByteRangeSet, TheRunAtAByte) {
    engine::ByteRangeSet set;
    set.add({10, 20});
    set.add({30, 40});
    struct Case {
        uint64_t at;
        bool inSet;
        // The end is the next boundary, whether the byte is in the set or not: from 20 the gap
        // runs to 30. Past the last range no boundary follows, which UINT64_MAX stands for.
        uint64_t end;
    } const cases[] = {
        {0, false, 10},  {10, true, 20}, {19, true, 20},
        {20, false, 30}, {35, true, 40}, {40, false, UINT64_MAX},
    };
    for (const auto& c : cases) {
        const auto run = set.runAt(c.at);
        EXPECT_EQ(run.inSet, c.inSet) << c.at;
        EXPECT_EQ(run.end, c.end) << c.at;
    }
    EXPECT_EQ(engine::ByteRangeSet().runAt(5).end, UINT64_MAX);
}

}  // namespace
