#include "maker/loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace maker {
namespace {

// A song of beats every 0.5 s, four to a bar; each beat of a bar has a
// note of its own, the first the loudest, and the bars repeat every
// `period` bars.
Song bars(int count, int period) {
    Song s;
    s.channels = 2;
    s.frames = frameAt(count * 2.0);
    s.samples.resize(size_t(s.frames) * 2);
    for (int64_t f = 0; f < s.frames; ++f) {
        const double t = secondsAt(f);
        const int bar = int(t / 2) % period, beat = int(std::fmod(t, 2) / 0.5);
        const double since = std::fmod(t, 0.5);
        const double v = (beat == 0 ? 0.5 : 0.3) * std::exp(-since * 6) *
                         std::sin(2 * std::numbers::pi * (220 + 55 * bar + 23 * beat) * t);
        s.samples[size_t(2 * f)] = s.samples[size_t(2 * f + 1)] = int16_t(std::lrint(v * 32767));
    }
    for (double t = 0; t < count * 2.0; t += 0.5) s.beats.push_back(frameAt(t));
    return s;
}

TEST(Loop, TheSmoothEndIsTheBeatWhereTheStartsMusicComesAgain) {
    // Bars repeat every 3 bars (6 s): a selection from bar 1 is smoothest
    // cut where bar 1 comes again, at 2 + 6k s.
    const Song s = bars(20, 3);
    const struct {
        double start, end, smooth;
    } cases[] = {{2, 13.5, 14}, {2, 8.9, 8}, {2.5, 16.2, 14.5}, {4, 21.3, 22}};
    for (const auto& c : cases) {
        const auto end = smoothLoopEnd(s, {frameAt(c.start), frameAt(c.end)});
        ASSERT_TRUE(end) << c.start << "-" << c.end;
        EXPECT_EQ(*end, frameAt(c.smooth)) << c.start << "-" << c.end << ": " << secondsAt(*end);
    }
    // Never shorter than a ringtone, never without beats.
    Song none = s;
    none.beats.clear();
    EXPECT_FALSE(smoothLoopEnd(none, {frameAt(2), frameAt(14)}));
    const auto shortest = smoothLoopEnd(s, {frameAt(2), frameAt(2.6)});
    ASSERT_TRUE(shortest);
    EXPECT_GE(*shortest - frameAt(2), kShortestClipFrames);
}

TEST(Loop, TheRingIsTheClipThreeTimesWithSilenceBetween) {
    const Song s = bars(4, 2);
    ClipSettings settings;
    settings.fadeIn = 0.1;
    settings.fadeOut = 0.3;
    const auto clip = makeClip(s, {frameAt(1), frameAt(3)}, settings);
    ASSERT_TRUE(clip);
    const auto ring = ringSamples(clip.value());
    const auto once = clip->samples();
    const size_t n = once.size(), gap = size_t(kRingGapFrames * 2);
    ASSERT_EQ(ring.size(), 3 * n + 2 * gap);
    for (size_t t = 0; t < 3; ++t)
        for (size_t i = 0; i < n; i += 97)
            ASSERT_EQ(ring[t * (n + gap) + i], int16_t(std::lrint(once[i] * 32768.0))) << t;
    for (size_t i = n; i < n + gap; ++i) ASSERT_EQ(ring[i], 0);
}

}  // namespace
}  // namespace maker
