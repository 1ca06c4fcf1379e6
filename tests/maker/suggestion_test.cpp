/*
 * Checks which thirty seconds of a song suggestSelection picks. Songs are made by hand as a row of
 * short-term loudness values, and in one test beats with a level each, so no audio is decoded.
 * With loudness alone the window must lie on the loud part; with beats both its ends must fall on
 * beats. A song no longer than the window is taken whole.
 */
#include "maker/suggestion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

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
        // A value covers the three seconds before its step's end, so it is loud only when all
        // three lie in the part: for 60 to 90 s, the values that end from 63 to 90 s. The 1e-9
        // absorbs rounding at both edges.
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
    // Both songs last 240 s, so their rows match index by index.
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
        // At 0.5 s no value is loud, since none has three seconds behind it; the whole song is
        // still expected.
        const Song s = song(seconds, 0, seconds);
        const Selection selection = suggestSelection(s);
        EXPECT_EQ(selection.start, 0);
        EXPECT_EQ(selection.end, s.frames);
    }
}

TEST(Suggestion, OnBeatsItStartsOnTheFirstLoudNoteAndElseAsBefore) {
    // Quiet to 60 s, loud from 60 s to 95 s; beats every 0.6 s from 0.3 s.
    Song s = song(180, 60, 95);
    for (double t = 0.3; t < 180; t += 0.6) {
        s.beats.push_back(frameAt(t));
        s.beatLevels.push_back(t >= 60 && t < 95 ? -12.0f : -30.0f);
    }
    const auto beatAt = [&](double seconds) {
        // The first beat at or after a time: (60 - 0.3) / 0.6 is 99.5, rounded up to 100, which
        // gives 60.3 s. The 1e-9 keeps a time already on a beat from moving to the next.
        return frameAt(0.3 + 0.6 * std::ceil((seconds - 0.3) / 0.6 - 1e-9));
    };
    const struct {
        const char* what;
        std::function<void(Song&)> change;
        double start;  // seconds
    } cases[] = {
        {"the first loud note", [](Song&) {}, secondsAt(beatAt(60))},
        {"a rest on the first loud beat: the next",
         [&](Song& t) {
             const auto i = size_t(std::lower_bound(t.beats.begin(), t.beats.end(), beatAt(60)) -
                                   t.beats.begin());
             // Minus infinity stands for a beat without a note, so the start moves from 60.3 to
             // 60.9 s.
             t.beatLevels[i] = -HUGE_VALF;
         },
         secondsAt(beatAt(60)) + 0.6},
        {"no notes: the beat nearest the loudest window",
         [](Song& t) {
             for (float& l : t.beatLevels) l = -HUGE_VALF;
         },
         -1},
    };
    for (const auto& c : cases) {
        Song t = s;
        c.change(t);
        // The same song without beats gives the window by loudness alone, the yardstick for the
        // case whose start is -1.
        const Selection plain = [&] {
            Song u = t;
            u.beats.clear();
            return suggestSelection(u);
        }();
        const Selection suggested = suggestSelection(t);
        ASSERT_TRUE(std::binary_search(t.beats.begin(), t.beats.end(), suggested.start)) << c.what;
        ASSERT_TRUE(std::binary_search(t.beats.begin(), t.beats.end(), suggested.end)) << c.what;
        const double start = c.start >= 0 ? c.start : secondsAt(plain.start);
        EXPECT_NEAR(secondsAt(suggested.start), start, c.start >= 0 ? 0.001 : 0.3 + 0.001)
            << c.what;
        // With both ends on beats 0.6 s apart, the length may miss thirty seconds by half a beat.
        EXPECT_NEAR(secondsAt(suggested.frames()), 30, 0.3 + 0.001) << c.what;
        if (c.start >= 0) {
            EXPECT_LE(secondsAt(suggested.end), 95.001) << c.what;
        }
    }
}

TEST(Suggestion, SilenceEverywhereGivesTheStart) {
    Song s = song(90, 0, 0);
    for (double& l : s.shortTermLoudness) l = -HUGE_VAL;
    EXPECT_EQ(suggestSelection(s).start, 0);
}

}  // namespace
}  // namespace maker
