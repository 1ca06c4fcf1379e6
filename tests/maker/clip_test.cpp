/*
 * Builds synthetic stereo songs in memory, passes them with a selection and settings to makeClip,
 * and compares the clip's samples, gain and refusals with values worked out from the song. The
 * fade and passthrough tests start from settings with everything off and turn on what they need,
 * while the loudness and stop tests use the defaults. Bounds are probed one frame either side, for
 * the whole song and for one that keeps only part of its samples. Extreme numbers go through
 * makeClip, the Clip constructor and frameAt in turn.
 */
#include "maker/clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace maker {
namespace {

// A stereo song of sine at `amplitude`, with a click of `click` every second.
Song sine(double seconds, double amplitude, double click = 0) {
    Song s;
    s.channels = 2;
    s.frames = frameAt(seconds);
    s.samples.resize(size_t(s.frames) * 2);
    for (int64_t f = 0; f < s.frames; ++f) {
        double v = amplitude * std::sin(2 * std::numbers::pi * 440 * secondsAt(f));
        // The click fills the first 20 frames of each second and replaces the sine there, so it
        // raises the peak while adding little to the loudness.
        if (click > 0 && f % kSampleRate < 20) v = click;
        s.samples[size_t(2 * f)] = int16_t(std::lrint(v * 32767));
        // The right channel is inverted and about half as loud as the left, so swapped or mixed
        // channels would not compare equal.
        s.samples[size_t(2 * f + 1)] = int16_t(std::lrint(-v * 16000));
    }
    return s;
}

ClipSettings plain() {
    ClipSettings settings;
    settings.fadeIn = settings.fadeOut = 0;
    settings.loudness.reset();
    return settings;
}

TEST(Clip, WithoutFadesOrLoudnessItIsTheSelectionsOwnSamples) {
    const Song s = sine(5, 0.5);
    const Selection selection{12'345, 98'765};
    const auto clip = makeClip(s, selection, plain());
    ASSERT_TRUE(clip) << clip.message();
    ASSERT_EQ(clip->frames(), selection.frames());
    const auto x = clip->samples();
    // The clip's floats are the 16-bit samples over 32768, so multiplying back and rounding must
    // give the exact integers. Sample i of the clip is sample start * 2 + i of the song.
    for (int64_t i = 0; i < selection.frames() * 2; ++i)
        ASSERT_EQ(std::lrint(x[size_t(i)] * 32768.0), s.samples[size_t(selection.start * 2 + i)])
            << i;
}

TEST(Clip, FadedEndsAreExactlySilentAndTheMiddleIsUntouched) {
    const Song s = sine(10, 0.5);
    struct Case {
        double fadeIn, fadeOut, seconds;
    } cases[] = {{0.5, 1.5, 8}, {3, 3, 2}, {0.001, 0.001, 1}, {5, 0, 1}};
    for (const Case& c : cases) {
        ClipSettings settings = plain();
        settings.fadeIn = c.fadeIn;
        settings.fadeOut = c.fadeOut;
        // The offset of 1000 frames matters: the sine is zero at frame 0, where a silent first
        // sample would prove nothing about the fade.
        const auto clip = makeClip(s, {0 + 1000, frameAt(c.seconds) + 1000}, settings);
        ASSERT_TRUE(clip);
        const auto x = clip->samples();
        EXPECT_EQ(x[0], 0.0f);
        EXPECT_EQ(x[1], 0.0f);
        if (c.fadeOut > 0) {
            EXPECT_EQ(x[x.size() - 1], 0.0f) << c.fadeIn << "/" << c.fadeOut;
            EXPECT_EQ(x[x.size() - 2], 0.0f);
        } else {
            EXPECT_NE(x[x.size() - 2], 0.0f);
        }
        for (size_t i = 2; i < x.size(); i += 2)  // a fade never makes a sample louder
            ASSERT_LE(std::abs(x[i]), std::abs(s.samples[1000 * 2 + i] / 32768.0f) + 1e-6f);
    }
    ClipSettings settings = plain();
    settings.fadeIn = 0.5;
    settings.fadeOut = 1.5;
    const auto clip = makeClip(s, {0, frameAt(8)}, settings);
    const int64_t middle = frameAt(4) * 2;
    EXPECT_EQ(std::lrint(clip->samples()[size_t(middle)] * 32768.0), s.samples[size_t(middle)]);
}

TEST(Clip, LoudnessTakesTheLowerOfTheLoudnessAndThePeakGains) {
    // A quiet sine: the loudness target sets the gain.
    ClipSettings settings;
    // This song's loudness is about -29, so reaching -14 takes about 15 dB. That lifts its -26 dB
    // peak only to about -11 dB, and the peak limit does not come into play.
    const Song quietSong = sine(20, 0.05);
    auto quiet = makeClip(quietSong, {0, frameAt(20)}, settings);
    ASSERT_TRUE(quiet);
    EXPECT_NEAR(quiet->after.loudness, -14, 0.01);
    // The figure the clip carries is checked against a separate measurement of its samples.
    auto measured = measureLevel(quiet.value());
    EXPECT_NEAR(measured->loudness, -14, 0.05);
    EXPECT_LE(measured->truePeak, -1 - kTruePeakHeadroom + 0.01);
    // Clicks at full scale: the true peak sets it, and the loudness stays below.
    const Song clickSong = sine(20, 0.01, 0.99);
    auto clicks = makeClip(clickSong, {0, frameAt(20)}, settings);
    ASSERT_TRUE(clicks);
    measured = measureLevel(clicks.value());
    EXPECT_NEAR(measured->truePeak, -1 - kTruePeakHeadroom, 0.05);
    EXPECT_LT(measured->loudness, -15);
    // The quiet sine asks for a large raise, but clicks at 0.99 are already close to full scale,
    // so the peak leaves almost no room for gain.
    EXPECT_LT(clicks->gain(), 0.5);
    // Another target; silence is left alone.
    settings.loudness = -23;
    EXPECT_NEAR(measureLevel(makeClip(quietSong, {0, frameAt(20)}, settings).value())->loudness,
                -23, 0.05);
    const Song silence = sine(5, 0);
    const auto silent = makeClip(silence, {0, frameAt(5)}, settings);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->gain(), 0);
}

TEST(Clip, SelectionsOutsideTheSongAreRefused) {
    Song s = sine(3, 0.5);
    // An empty range, a reversed one, a negative start and an end one frame too far.
    const Selection bad[] = {{100, 100}, {200, 100}, {-1, 100}, {0, s.frames + 1}};
    for (const Selection& selection : bad) {
        const auto clip = makeClip(s, selection, plain());
        EXPECT_FALSE(clip) << selection.start << "-" << selection.end;
        EXPECT_FALSE(clip.message().empty());
    }
    // The end is exclusive, so s.frames itself is a valid end.
    EXPECT_TRUE(makeClip(s, {0, s.frames}, plain()));
    // Only a part was kept: a selection outside it cannot be cut.
    s.keptStart = 1000;
    // The samples now hold song frames 1000 up to 6000, while s.frames still says 3 s. Selections
    // keep counting from the song's start, so 999 and 6001 each miss the kept part by one frame.
    s.samples.resize(size_t(2 * 5000));
    EXPECT_TRUE(makeClip(s, {1000, 6000}, plain()));
    EXPECT_FALSE(makeClip(s, {999, 6000}, plain()));
    EXPECT_FALSE(makeClip(s, {1000, 6001}, plain()));
}

}  // namespace
}  // namespace maker

namespace maker {
namespace {

TEST(Clip, NumbersBeyondAnySongAreRefusedBeforeTheyBecomeFrames) {
    const Song s = sine(3, 0.5);
    // NaN compares false with everything, so a plain range test can let it through. The 10.5 s
    // fade is refused for its own size, not for outlasting the clip: a 5 s fade in a 1 s clip is
    // accepted above.
    const struct {
        double fadeIn, fadeOut;
        std::optional<double> loudness;
    } cases[] = {{1e10, 0, std::nullopt},
                 {0, 1e308, std::nullopt},
                 {-1, 0, std::nullopt},
                 {NAN, 0, std::nullopt},
                 {0, INFINITY, std::nullopt},
                 {0, 0, NAN},
                 {0, 0, 1e308},
                 {0, 0, -1e308},
                 {10.5, 0, std::nullopt}};
    for (const auto& c : cases) {
        ClipSettings settings = plain();
        settings.fadeIn = c.fadeIn;
        settings.fadeOut = c.fadeOut;
        settings.loudness = c.loudness;
        EXPECT_FALSE(makeClip(s, {0, s.frames}, settings)) << c.fadeIn << " " << c.fadeOut;
    }
    // A clip made directly with fades of any length keeps them inside itself.
    const Clip huge(s, {0, s.frames}, frameAt(1e10), frameAt(1e308));
    // The two fades share the clip's 3 s between them, however much was asked for, and never
    // overlap.
    EXPECT_EQ(huge.fadeInFrames() + huge.fadeOutFrames(), s.frames);
    EXPECT_EQ(frameAt(NAN), 0);
    // 1e308 times the sample rate overflows even a double, and converting such a value to an
    // integer is undefined in C++. The result must still keep its sign.
    EXPECT_GT(frameAt(1e308), 0);
    EXPECT_LT(frameAt(-1e308), 0);
}

TEST(Clip, ARingtoneIsAtLeastOneSecond) {
    EXPECT_TRUE(checkShortest(kSampleRate));
    EXPECT_FALSE(checkShortest(kSampleRate - 1));
    EXPECT_FALSE(checkShortest(0));
    // 4410 frames are a tenth of a second, which the message gives to three decimals.
    EXPECT_NE(checkShortest(4410).message().find("0.100"), std::string::npos);
}

TEST(Clip, AStopEndsTheMeasuring) {
    const Song s = sine(20, 0.3);
    std::stop_source stop;
    stop.request_stop();
    // The default settings are used because they have a loudness target, which plain() removes,
    // and so there is measuring to stop. The stop is requested before the call, which makes the
    // outcome independent of timing.
    const auto clip = makeClip(s, {0, s.frames}, ClipSettings{}, stop.get_token());
    ASSERT_FALSE(clip);
    EXPECT_EQ(clip.message(), utf8(u8"已取消"));
    EXPECT_EQ(clip.code(), Fault::cancelled);
}

}  // namespace
}  // namespace maker
