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
    // Worked out from the song's own samples, not from the clip's rendering:
    // each repeat is the selection's samples under a raised-cosine fade in
    // and out (sin² over the fade's frames), the level left alone, with a
    // second of silence between.
    const Song s = bars(4, 2);
    ClipSettings settings;
    settings.fadeIn = 0.1;
    settings.fadeOut = 0.3;
    settings.loudness = std::nullopt;
    const Selection selection{frameAt(1), frameAt(3)};
    const auto clip = makeClip(s, selection, settings);
    ASSERT_TRUE(clip);
    const auto ring = ringSamples(clip.value());
    const int64_t frames = selection.frames(), fadeIn = frameAt(0.1), fadeOut = frameAt(0.3);
    const auto fade = [&](int64_t at) {
        const auto rise = [](int64_t k, int64_t length) {
            const double x = std::sin(std::numbers::pi / 2 * double(k) / double(length));
            return x * x;
        };
        if (at < fadeIn) return rise(at, fadeIn);
        if (frames - 1 - at < fadeOut) return rise(frames - 1 - at, fadeOut);
        return 1.0;
    };
    const size_t n = size_t(frames * s.channels), gap = size_t(kRingGapFrames * s.channels);
    ASSERT_EQ(ring.size(), 3 * n + 2 * gap);
    for (size_t t = 0; t < 3; ++t)
        for (int64_t f = 0; f < frames; ++f)
            for (int c = 0; c < s.channels; ++c) {
                const size_t i = size_t(f * s.channels + c);
                const double song = s.samples[size_t(selection.start * s.channels) + i];
                ASSERT_NEAR(ring[t * (n + gap) + i], song * fade(f), 1.0) << t << " " << f;
            }
    EXPECT_EQ(ring[0], 0) << "the fade in starts from silence";
    EXPECT_EQ(ring[n - 1], 0) << "and the fade out ends in it";
    for (size_t i = n; i < n + gap; ++i) ASSERT_EQ(ring[i], 0);
    for (size_t i = 2 * n + gap; i < 2 * n + 2 * gap; ++i) ASSERT_EQ(ring[i], 0);
}

}  // namespace
}  // namespace maker
