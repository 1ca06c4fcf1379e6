/*
 * Checks the generated songs of the demo catalogue: how a length is printed, which lengths ids
 * get, and how a tune is divided and rendered. idLasting finds an id for a wanted length, and
 * samplesOf renders its tune piece by piece into one buffer. The tests then measure that buffer
 * against the tune's own sections, or compare buffers rendered in different pieces.
 */
#include "tune.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The first catalogue-shaped id whose song lasts the given seconds.
std::string idLasting(int seconds) {
    // Five-digit ids are tried in order, and an empty string means that none of them has this
    // length.
    for (int n = 10001; n < 100000; ++n)
        if (demo::songSeconds(std::to_string(n)) == seconds) return std::to_string(n);
    return {};
}

// The last piece is cut to what is left: 88200 samples in pieces of 4096 take 22 calls, the last
// for 2184. A piece of 0 would never advance.
std::vector<float> samplesOf(const demo::Tune& tune, size_t piece) {
    std::vector<float> all(tune.sampleCount());
    for (size_t at = 0; at < all.size(); at += piece)
        tune.render(at, std::span(all).subspan(at, std::min(piece, all.size() - at)));
    return all;
}

// Needs from < to, since the sum is divided by the number of samples.
double rmsOf(const std::vector<float>& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double{samples[i]} * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(DurationText, IsMinutesAndSecondsInTwoDigitsEach) {
    const std::pair<int, const char*> cases[] = {{0, "00:00"},  {4, "00:04"},   {59, "00:59"},
                                                 {60, "01:00"}, {125, "02:05"}, {240, "04:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(demo::durationText(seconds), text);
}

TEST(SongSeconds, RangeFromRingtonesToSongsOfMinutes) {
    int ringtones = 0, longSongs = 0;
    // 900 ids are sampled, so the two counts below ask for over a third ringtones and over 50
    // songs longer than two minutes.
    for (int n = 10001; n <= 10900; ++n) {
        const int seconds = demo::songSeconds(std::to_string(n));
        ASSERT_GE(seconds, 4);
        ASSERT_LE(seconds, 240);
        ringtones += seconds <= 40;
        longSongs += seconds > 120;
    }
    EXPECT_GT(ringtones, 300);
    EXPECT_GT(longSongs, 50);
    EXPECT_EQ(demo::songSeconds("10001"), demo::songSeconds("10001"));
}

class TuneOfLength : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Seconds, TuneOfLength, ::testing::Values(4, 12, 30, 55, 75, 180, 240));

TEST_P(TuneOfLength, VersesAndChorusesTakeTurnsOverTheWholeSong) {
    const std::string id = idLasting(GetParam());
    ASSERT_FALSE(id.empty());
    const demo::Tune tune(id, 22050);
    ASSERT_EQ(tune.sampleCount(), static_cast<size_t>(GetParam()) * 22050);
    const auto& sections = tune.sections();
    ASSERT_GE(sections.size(), 2u);
    EXPECT_EQ(sections.front().start, 0u);
    EXPECT_EQ(sections.back().end, tune.sampleCount());
    for (size_t n = 0; n < sections.size(); ++n) {
        // Counting from 0, even sections are verses and odd ones choruses, so a song opens
        // quietly.
        EXPECT_EQ(sections[n].loud, n % 2 == 1) << n;
        EXPECT_LT(sections[n].start, sections[n].end) << n;
        if (n > 0) {
            EXPECT_EQ(sections[n].start, sections[n - 1].end) << n;
        }
        // A chorus of a long song holds the 30 s a ringtone is cut from.
        if (GetParam() >= 60 && sections[n].loud && n + 1 < sections.size()) {
            EXPECT_GE(sections[n].end - sections[n].start, 30u * 22050) << n;
        }
    }
}

TEST_P(TuneOfLength, ChorusesAreLouderThanVerses) {
    const demo::Tune tune(idLasting(GetParam()), 22050);
    const std::vector<float> samples = samplesOf(tune, 4096);
    // Starts above any possible level, so that the first chorus replaces it. The quietest chorus
    // is then held against the loudest verse, the hardest pairing.
    double quietest = 1e9, verses = 0;
    for (const auto& section : tune.sections()) {
        // Each section without its last second, where the song may fade out.
        const size_t end = section.end - std::min<size_t>((section.end - section.start) / 2, 22050);
        // At most half a section is left out, so even a section shorter than two seconds keeps
        // samples to measure.
        const double rms = rmsOf(samples, section.start, end);
        if (section.loud)
            quietest = std::min(quietest, rms);
        else
            verses = std::max(verses, rms);
    }
    // 9 dB is an amplitude ratio of about 2.8.
    EXPECT_GT(20 * std::log10(quietest / verses), 9.0) << "chorus over verse, in dB";
    for (float sample : samples) ASSERT_LE(std::abs(sample), 1.0f);
}

TEST(Tune, IsTheSameForTheSameIdAndPiecesJoinSeamlessly) {
    const std::string id = idLasting(30);
    // One piece as long as the song makes a single render call, the reference for the split
    // rendering below.
    const std::vector<float> whole = samplesOf(demo::Tune(id, 44100), 44100 * 30);
    const std::vector<float> pieces = samplesOf(demo::Tune(id, 44100), 1000);
    ASSERT_EQ(whole.size(), pieces.size());
    // Different splits may differ by rounding, hence the tolerance; the same split must match
    // exactly.
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(whole[i], pieces[i], 1e-4) << i;
    EXPECT_EQ(samplesOf(demo::Tune(id, 44100), 1152), samplesOf(demo::Tune(id, 44100), 1152));
    // Another song has another tune.
    std::vector<float> other(44100), first(44100);
    demo::Tune(id, 44100).render(0, first);
    demo::Tune(id + "1", 44100).render(0, other);
    EXPECT_NE(first, other);

    // Filled with 1.0 so that the zeros must be written by render, not left over from the buffer.
    // The first 50 samples are still song.
    std::vector<float> past(100, 1.0f);
    demo::Tune(id, 44100).render(whole.size() - 50, past);
    for (size_t i = 50; i < past.size(); ++i) EXPECT_EQ(past[i], 0.0f) << "silence past the end";
}

}  // namespace
