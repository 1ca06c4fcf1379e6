/*
 * Checks two formatters, of milliseconds and of bytes, against tables of edge values; a failure
 * prints its input.
 */
#include "base/display_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayText, ALengthIsRoundedToTheNearestSecond) {
    // Rounding comes before the split into minutes, so 59'500 carries to 01:00. Minutes do not
    // roll into hours: 6557 s is 109 * 60 + 17.
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {
        {-5, "00:00"},        {0, "00:00"},          {499, "00:00"},    {500, "00:01"},
        {30'600, "00:31"},    {30'499, "00:30"},     {59'500, "01:00"}, {65'000, "01:05"},
        {3'599'499, "59:59"}, {6'557'000, "109:17"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::lengthText(c.ms), c.text) << c.ms;
}

TEST(DisplayText, ASizeTakesTheLargestUnitThatKeepsItAtLeastOne) {
    // One byte under 1024 * 1024 would round to 1024.0 KB, so the unit moves up.
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {2560, "2.5 KB"},
        {1024 * 1024 - 1, "1.0 MB"},
        {1024 * 1023, "1023.0 KB"},
        {1024 * 1024, "1.0 MB"},
        {5'242'880, "5.0 MB"},
        {3ull << 30, "3.0 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::sizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
