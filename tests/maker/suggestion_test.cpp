#include "maker/suggestion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace maker {
namespace {

// A song of `seconds` whose short-term loudness is `loud` LUFS in
// [from, to) seconds and -40 elsewhere (a block ends at each step).
Song song(double seconds, double from, double to, double loud = -10) {
    Song s;
    s.channels = 2;
    s.frames = frameAt(seconds);
    for (int64_t step = 1; step * kLoudnessStepFrames <= s.frames; ++step) {
        const double end = secondsAt(step * kLoudnessStepFrames);
        s.shortTermLoudness.push_back(end - 3 >= from - 1e-9 && end <= to + 1e-9 ? loud : -40);
    }
    return s;
}

TEST(Suggestion, TheThirtySecondsOfTheLoudPart) {
    struct Case {
        double seconds, from, to, start;
    } cases[] = {
        {180, 60, 90, 60},      // the chorus alone
        {180, 0, 30, 0},        // at the start
        {180, 150, 180, 150},   // at the very end
        {100.05, 70, 100, 70},  // a song that does not end on a step
    };
    for (const Case& c : cases) {
        const Selection s = suggestSelection(song(c.seconds, c.from, c.to));
        EXPECT_NEAR(secondsAt(s.start), c.start, 0.1) << c.seconds << " " << c.from;
        EXPECT_EQ(s.frames(), kSuggestedFrames);
        EXPECT_LE(s.end, frameAt(c.seconds));
    }
}

TEST(Suggestion, TheLouderOfTwoPartsAndTheMostOfALongOne) {
    Song s = song(240, 30, 60, -12);
    const Song louder = song(240, 150, 180, -8);
    for (size_t i = 0; i < s.shortTermLoudness.size(); ++i)
        s.shortTermLoudness[i] = std::max(s.shortTermLoudness[i], louder.shortTermLoudness[i]);
    EXPECT_NEAR(secondsAt(suggestSelection(s).start), 150, 0.1);
    // A loud part longer than 30 s: the window lies inside it.
    const Selection inside = suggestSelection(song(240, 100, 170));
    EXPECT_GE(secondsAt(inside.start), 100 - 0.1);
    EXPECT_LE(secondsAt(inside.end), 170 + 0.1);
}

TEST(Suggestion, ASongOfThirtySecondsOrLessIsTakenWhole) {
    for (double seconds : {0.5, 12.0, 30.0}) {
        const Song s = song(seconds, 0, seconds);
        const Selection selection = suggestSelection(s);
        EXPECT_EQ(selection.start, 0);
        EXPECT_EQ(selection.end, s.frames);
    }
}

TEST(Suggestion, SilenceEverywhereGivesTheStart) {
    Song s = song(90, 0, 0);
    for (double& l : s.shortTermLoudness) l = -HUGE_VAL;
    EXPECT_EQ(suggestSelection(s).start, 0);
}

}  // namespace
}  // namespace maker
