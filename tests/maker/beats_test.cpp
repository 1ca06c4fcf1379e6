/*
 * Checks beat tracking and what is built on it: the tempo, the beat positions, the nearest beat
 * and the suggested selection. Songs are synthesised with known beats or with none. The BeatsTest
 * cases save them as WAV and decode them again, so their beats come from the decoder's own
 * analysis; the plain Beats cases feed a BeatTracker directly or set the beats by hand. Positions
 * are frames, converted with frameAt and secondsAt, and the expected times are in seconds.
 */
#include "maker/beats.h"

#include "beat_songs.h"
#include "maker/clip.h"
#include "maker/decoder.h"
#include "maker/encoder.h"
#include "maker/suggestion.h"
#include "temporary_folder.h"
#include "tune.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <random>

namespace maker {
namespace {

namespace fs = std::filesystem;

// A click track: a 10 ms decaying 1.5 kHz click at every beat from `first` s on.
Song clickTrack(double bpm, double seconds, double first) {
    Song s;
    s.channels = 2;
    s.frames = frameAt(seconds);
    s.samples.resize(size_t(s.frames) * 2);
    for (double t = first; t < seconds; t += 60 / bpm) {
        const int64_t at = frameAt(t);
        // The second condition cuts off a click that would run past the end of the samples.
        for (int64_t i = 0; i < frameAt(0.01) && at + i < s.frames; ++i) {
            const double v = 0.8 * std::exp(-double(i) / 100) *
                             std::sin(2 * std::numbers::pi * 1500 * secondsAt(i));
            // Samples are interleaved, so frame n fills 2n and 2n + 1, here with the same value.
            // The peak of 0.8 keeps the result within 16 bits.
            s.samples[size_t(2 * (at + i))] = s.samples[size_t(2 * (at + i) + 1)] =
                int16_t(std::lrint(v * 32767));
        }
    }
    return s;
}

// Gives each test a temporary folder of its own and a way to send a made song through the encoder
// and decoder.
class BeatsTest : public testing::Test {
protected:
    // The song saved as WAV and decoded back as the maker decodes a song.
    Song decoded(const Song& song, const char* name) {
        const fs::path path = folder_ / name;
        // The clip spans the whole song with both fades at 0, so beat times in the decoded song
        // can be compared with those of the made one.
        const Clip clip(song, {0, song.frames}, 0, 0);
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns a Song. On failure the test is marked failed and goes on with an empty
        // Song.
        EXPECT_TRUE(saveRingtone(clip, Format::wav, "", path, TakenName::refuse));
        auto back = decodeSong(path);
        EXPECT_TRUE(back) << back.message();
        return back ? std::move(back.value()) : Song{};
    }

    // Must stay declared before folder_, whose initialiser calls it: members are initialised in
    // the order of their declaration.
    testsupport::TemporaryFolder temporary_;
    fs::path folder_ = temporary_.path();
};

TEST_F(BeatsTest, AClickTracksBeatsAreFoundWithin20Ms) {
    for (const double bpm : {120.0, 97.0}) {
        const double first = 0.25;
        const Song song = decoded(clickTrack(bpm, 40, first), bpm == 120 ? "120.wav" : "97.wav");
        ASSERT_FALSE(song.beats.empty()) << bpm;
        EXPECT_NEAR(song.tempo, bpm, 1) << bpm;
        // After the tracker has settled, every beat is on a click and every
        // click has its beat.
        const int64_t settled = frameAt(8), reach = frameAt(0.02);
        const double period = 60 / bpm;
        int clicks = 0, found = 0;
        // Counts in one direction: each click from 8 s to 39 s needs a beat within 20 ms. At 120
        // BPM these are the 62 clicks from 8.25 s to 38.75 s.
        for (double t = first; t < 39; t += period) {
            if (frameAt(t) < settled) continue;
            ++clicks;
            if (nearestBeat(song.beats, frameAt(t), reach)) ++found;
        }
        EXPECT_EQ(found, clicks) << bpm << " BPM";
        // The other direction: an extra beat between clicks fails here. k is the number of the
        // nearest click; at 120 BPM a beat at 10.26 s gives 20.02, so click 20 at 10.25 s, 10 ms
        // away.
        for (int64_t beat : song.beats) {
            if (beat < settled) continue;
            const double k = std::round((secondsAt(beat) - first) / period);
            EXPECT_NEAR(secondsAt(beat), first + k * period, 0.02) << bpm << " BPM";
        }
    }
}

TEST_F(BeatsTest, ASongWithoutASteadyBeatHasNone) {
    // Clicks at random times, as speech's syllables come.
    Song s;
    s.channels = 2;
    s.frames = frameAt(40);
    s.samples.resize(size_t(s.frames) * 2);
    // The fixed seed repeats the same gaps on each run with the same standard library.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> gap(0.15, 1.4);
    // Needs no check against the end: the last click starts before 39.9 s and lasts 30 ms in a
    // song of 40 s. The shortest gap, 0.15 s, keeps clicks from overlapping.
    for (double t = 0.1; t < 39.9; t += gap(random))
        for (int64_t i = 0; i < frameAt(0.03); ++i)
            s.samples[size_t(2 * (frameAt(t) + i))] = s.samples[size_t(2 * (frameAt(t) + i) + 1)] =
                int16_t(std::lrint(20000 * std::exp(-double(i) / 300) *
                                   std::sin(2 * std::numbers::pi * 300 * secondsAt(i))));
    const Song song = decoded(s, "free.wav");
    EXPECT_TRUE(song.beats.empty()) << song.beats.size() << " beats at " << song.tempo;
    EXPECT_EQ(song.tempo, 0);
    // Nor has noise.
    Song noise = s;
    // Draws from the same generator as the gaps, so the noise depends on the draws made before it.
    // The clamp keeps rare large values within 16 bits before the cast.
    std::normal_distribution<double> hiss(0, 4000);
    for (auto& sample : noise.samples)
        sample = int16_t(std::clamp(hiss(random), -32000.0, 32000.0));
    const Song hissed = decoded(noise, "noise.wav");
    EXPECT_TRUE(hissed.beats.empty()) << hissed.beats.size() << " beats at " << hissed.tempo;
    // Nothing to snap to; the suggestion stays on the loudness's steps.
    EXPECT_FALSE(nearestBeat(song.beats, frameAt(10), frameAt(0.08)));
    const Selection suggested = suggestSelection(song);
    // Without beats the length is exactly kSuggestedFrames; with beats it may differ by part of a
    // beat.
    EXPECT_EQ(suggested.frames(), kSuggestedFrames);
    EXPECT_EQ(suggested.start % kLoudnessStepFrames, 0);
}

TEST_F(BeatsTest, ADemoTunesSuggestionStartsAndEndsOnItsBeats) {
    std::string id;
    // Takes the first tune of at least 90 s, which leaves the 30 s suggestion room to move. The
    // loop has no other end, so such a tune has to exist.
    for (int n = 1; id.empty(); ++n)
        if (demo::songSeconds(std::to_string(n)) >= 90) id = std::to_string(n);
    const demo::Tune tune(id, kSampleRate);
    std::vector<float> mono(tune.sampleCount());
    tune.render(0, mono);
    Song s;
    s.channels = 2;
    s.frames = int64_t(mono.size());
    s.samples.resize(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        s.samples[2 * i] = s.samples[2 * i + 1] = int16_t(std::lrint(mono[i] * 30000));
    const Song song = decoded(s, "tune.wav");
    ASSERT_FALSE(song.beats.empty()) << "tune " << id;
    const Selection suggested = suggestSelection(song);
    // An exact match is meant: the start must be one of the song's beat frames, not merely close
    // to one. The search relies on the beats being in ascending order.
    EXPECT_TRUE(std::binary_search(song.beats.begin(), song.beats.end(), suggested.start));
    EXPECT_TRUE(std::binary_search(song.beats.begin(), song.beats.end(), suggested.end));
    EXPECT_NEAR(secondsAt(suggested.frames()), 30, 60 / song.tempo) << song.tempo << " BPM";
}

TEST_F(BeatsTest, TheSuggestionStartsOnTheLoudPassagesFirstBeatAndEndsOnABeatInIt) {
    int n = 0;
    for (const auto& made : testsupport::beatSuite()) {
        Song s;
        s.channels = 1;
        s.frames = int64_t(made.samples.size());
        for (const float v : made.samples) s.samples.push_back(int16_t(std::lrint(v * 32000)));
        const Song song = decoded(s, ("suite-" + std::to_string(++n) + ".wav").c_str());
        const Selection suggested = suggestSelection(song);
        // An unsteady song has no beats to start on, so its start stays on the loudness steps and
        // the checks against true beats are skipped.
        if (!made.steady) {
            EXPECT_EQ(suggested.start % kLoudnessStepFrames, 0) << made.name;
            continue;
        }
        const std::vector<double> truth = made.beats;
        // The suggestion is compared twice: exactly with the beats the tracker found, and here
        // within 70 ms with the beats the song was made with. The first alone would pass if the
        // tracker's beats were wrong.
        const auto onTrueBeat = [&](int64_t frame) {
            const double t = secondsAt(frame);
            return std::any_of(truth.begin(), truth.end(),
                               [&](double b) { return std::abs(b - t) <= 0.07; });
        };
        EXPECT_TRUE(std::binary_search(song.beats.begin(), song.beats.end(), suggested.start))
            << made.name;
        EXPECT_TRUE(std::binary_search(song.beats.begin(), song.beats.end(), suggested.end))
            << made.name;
        EXPECT_TRUE(onTrueBeat(suggested.start)) << made.name << " " << secondsAt(suggested.start);
        EXPECT_TRUE(onTrueBeat(suggested.end)) << made.name << " " << secondsAt(suggested.end);
        EXPECT_GE(secondsAt(suggested.start), made.loudFrom - 0.07) << made.name;
        EXPECT_LE(secondsAt(suggested.end), made.loudTo + 0.07) << made.name;
        EXPECT_NEAR(secondsAt(suggested.frames()), 30, 60 / made.tempo) << made.name;
        // Where the song grows loud, the suggestion starts on its first loud beat.
        if (made.loudFrom > 0) {
            // The millisecond taken off keeps a beat that lies on loudFrom from being missed
            // through rounding. A true beat at or after that time must exist, since the result is
            // dereferenced.
            const double first =
                *std::lower_bound(truth.begin(), truth.end(), made.loudFrom - 0.001);
            EXPECT_NEAR(secondsAt(suggested.start), first, 0.07) << made.name;
        }
    }
}

TEST(Beats, TheSuggestionStartsAndEndsOnBeatsNearestTo30Seconds) {
    Song s = clickTrack(97, 90, 0.3);
    s.beats.clear();
    // The beats are written from the known grid, so the tracker's accuracy has no part in this
    // test.
    for (double t = 0.3; t < 90; t += 60 / 97.0) s.beats.push_back(frameAt(t));
    // One value for each loudness step of a tenth of a second, so index 400 stands for 40 s.
    s.shortTermLoudness.assign(size_t(s.frames / kLoudnessStepFrames), -20.0);
    for (size_t i = 400; i < 700; ++i) s.shortTermLoudness[i] = -8;  // loud from 40 s to 70 s
    const Selection suggested = suggestSelection(s);
    ASSERT_TRUE(std::binary_search(s.beats.begin(), s.beats.end(), suggested.start));
    ASSERT_TRUE(std::binary_search(s.beats.begin(), s.beats.end(), suggested.end));
    // 30 s is 48.5 beats: 48 or 49 of them, whichever is nearer.
    EXPECT_NEAR(secondsAt(suggested.frames()), 30, 60 / 97.0 / 2 + 0.001);
    // Where the loudest 30 s begin (their first 3 s block ends at 40 s), on a beat.
    EXPECT_NEAR(secondsAt(suggested.start), 37, 60 / 97.0);
}

// The tracker fed a song of the suite as the decoder feeds it.
Beats tracked(const testsupport::BeatSong& song) {
    BeatTracker tracker(song.rate);
    std::vector<int16_t> samples(song.samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lrint(song.samples[i] * 32000));
    // In pieces of a decoder's chunk, as the analysis thread is handed them.
    for (size_t at = 0; at < samples.size(); at += 4608)
        tracker.add(samples.data() + at, int64_t(std::min<size_t>(4608, samples.size() - at)), 1);
    // Called once, after the last piece, which may be shorter than the others.
    return tracker.finish();
}

std::vector<double> secondsOf(const std::vector<int64_t>& frames) {
    std::vector<double> seconds;
    for (const int64_t f : frames) seconds.push_back(secondsAt(f));
    return seconds;
}

TEST(Beats, EverySongOfTheSuiteHasItsTempoAndItsBeats) {
    for (const auto& song : testsupport::beatSuite()) {
        const Beats found = tracked(song);
        // Works both ways: a steady song must have beats and an unsteady one must have none.
        EXPECT_EQ(!found.frames.empty(), song.steady) << song.name << ": " << found.tempo;
        // Each beat has one level at the same index; without beats both lists are empty.
        EXPECT_EQ(found.levels.size(), found.frames.size()) << song.name;
        if (!song.steady) {
            EXPECT_EQ(found.tempo, 0) << song.name;
            continue;
        }
        // One percent rules out half or double the tempo as well: a song at 120 BPM must read
        // between 118.8 and 121.2.
        EXPECT_NEAR(found.tempo, song.tempo, song.tempo * 0.01) << song.name;
        EXPECT_GE(testsupport::beatFMeasure(secondsOf(found.frames), song.beats), 0.9) << song.name;
    }
}

// The F-measure is 2PR / (P + R), from the share P of estimates that hit and the share R of true
// beats hit. In the third case P is 3/4 and R is 1, giving about 0.857. The first two estimates
// there share one beat, and counting both would hide the surplus one.
TEST(Beats, TheFMeasureCountsEachTrueBeatOnce) {
    const struct {
        std::vector<double> estimated, truth;
        double f;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 1},
        {{1.06, 2.08, 3}, {1, 2, 3}, 2.0 / 3},          // one beyond the window
        {{1, 1.01, 2, 3}, {1, 2, 3}, 2 * 0.75 / 1.75},  // two estimates, one beat
        {{1.5, 2.5}, {1, 2, 3}, 0},                     // on the off-beats
        {{}, {1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(testsupport::beatFMeasure(c.estimated, c.truth), c.f, 1e-9)
            << c.estimated.size();
}

TEST(Beats, TheDemoTuneReadsItsTempoWithBeatsOnItsNotes) {
    // 你是谁?/我是谁, the demo catalogue's second song: 112 beats a minute,
    // its chorus's notes beginning at these times.
    const demo::Tune tune("10002", kSampleRate);
    // The rate keeps its default, which has to agree with the kSampleRate the tune is rendered at.
    testsupport::BeatSong song;
    song.samples.resize(tune.sampleCount());
    tune.render(0, song.samples);
    const Beats found = tracked(song);
    EXPECT_NEAR(found.tempo, 112, 0.5);
    for (const double note : {17.140, 18.211, 18.744, 19.282})
        EXPECT_TRUE(nearestBeat(found.frames, frameAt(note), frameAt(0.02))) << note;
    // And nowhere between: every beat lies on the tune's grid.
    for (const int64_t beat : found.frames) {
        // Distance from the first note, counted in beats: 18.744 s gives 2.994, close to 3. The
        // tolerance of 40 ms is converted to beats in the same way, about 0.075.
        const double beats = (secondsAt(beat) - 17.140) * 112 / 60;
        EXPECT_NEAR(beats, std::round(beats), 0.04 * 112 / 60) << secondsAt(beat);
    }
}

// A tie goes to the earlier beat, as 150 gives 100. The reach is inclusive: 20 is exactly 80 from
// 100 and finds it, while 10 is 90 away and finds nothing.
TEST(Beats, TheNearestBeatWithinReach) {
    const std::vector<int64_t> beats = {100, 200, 300};
    const struct {
        int64_t frame, reach;
        std::optional<int64_t> beat;
    } cases[] = {{149, 80, 100}, {151, 80, 200},          {150, 80, 100}, {10, 80, std::nullopt},
                 {20, 80, 100},  {390, 80, std::nullopt}, {380, 80, 300}, {0, 1000, 100}};
    for (const auto& c : cases) EXPECT_EQ(nearestBeat(beats, c.frame, c.reach), c.beat) << c.frame;
    EXPECT_FALSE(nearestBeat({}, 5, 1000));
}

}  // namespace
}  // namespace maker
