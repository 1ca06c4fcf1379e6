/*
 * Checks the reading of typed times, as plain seconds or as minutes and seconds, and the writing
 * of milliseconds as text. Read times are compared as frames, so a rounding slip of one frame
 * shows.
 */
#include "maker/time_text.h"

#include <gtest/gtest.h>

namespace maker {
namespace {

TEST(TimeText, BothFormsReadToTheExactFrame) {
    const struct {
        const char* text;
        // Rounded to the nearest frame: 12.3456 s is 544440.96 frames, so 544441.
        int64_t frames;  // at 44.1 kHz
    } cases[] = {{"12.5", 551'250},        {"00:20", 882'000},
                 {"1:02.5", 2'756'250},    {"0", 0},
                 {"12.3456", 544'441},     {" 7 ", 308'700},
                 {"01:05.250", 2'877'525}, {"99999", 4'409'955'900},
                 {"0.000000001", 0},       {"20:00", 52'920'000}};
    for (const auto& c : cases) {
        const auto seconds = secondsOfTimeText(c.text);
        ASSERT_TRUE(seconds) << c.text;
        EXPECT_EQ(framesOf(*seconds, 44100), c.frames) << c.text;
    }
}

TEST(TimeText, WhatIsNoTimeIsRefused) {
    // Some entries sit just past a limit: 1666:40 is 100000 s where 99999 is still read, and the
    // last fraction has ten digits where nine pass.
    for (const char* text :
         {"",    "0x10", "1,5",    "nan",     "inf",          "-inf",  "1e3",   "1e308",
          "-1",  "+1",   ".5",     "5.",      "1:60",         "1:5:3", "12.5s", "1 2",
          ":30", "1:",   "100000", "1666:40", "0.1234567890", "１２"})
        EXPECT_FALSE(secondsOfTimeText(text)) << text;
}

TEST(TimeText, ATimeIsWrittenAsMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(timeTextOfMilliseconds(82'300), "01:22.300");
    EXPECT_EQ(timeTextOfMilliseconds(0), "00:00.000");
    // A negative time is written as zero.
    EXPECT_EQ(timeTextOfMilliseconds(-5), "00:00.000");
    EXPECT_EQ(timeTextOfMilliseconds(6'000'001), "100:00.001");
}

}  // namespace
}  // namespace maker
