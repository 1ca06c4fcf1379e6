/*
 * Checks the waveform's columns, the lowest and highest sample of equal stretches of a song,
 * against extremes found by going through the samples directly. build feeds interleaved samples in
 * chunks and finishes the waveform; columns then takes a range of frames and a number of columns.
 */
#include "maker/waveform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace maker {
namespace {

constexpr int kChannels = 2;

std::vector<int16_t> noise(int64_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    std::vector<int16_t> out(size_t(frames) * kChannels);
    for (auto& s : out) s = int16_t(sample(random));
    return out;
}

Waveform::Span brute(const std::vector<int16_t>& samples, int64_t from, int64_t to) {
    // Frames become sample positions by the channel count, so the extremes run over both channels
    // together.
    const auto first = samples.begin() + from * kChannels, last = samples.begin() + to * kChannels;
    return {*std::min_element(first, last), *std::max_element(first, last)};
}

Waveform build(const std::vector<int16_t>& samples, int64_t chunk) {
    Waveform waveform;
    const int64_t frames = int64_t(samples.size()) / kChannels;
    // The last chunk is cut to what is left: 100003 frames in chunks of 777 end with one of 547.
    for (int64_t at = 0; at < frames; at += chunk)
        waveform.add(samples.data() + at * kChannels, std::min(chunk, frames - at), kChannels);
    waveform.finish();
    return waveform;
}

TEST(Waveform, ColumnsOnBucketBoundariesAreTheSamplesOwnExtremes) {
    const int64_t frames = 100'003;  // a partial last bucket
    const auto samples = noise(frames, 1);
    const Waveform waveform = build(samples, 777);  // chunks that split buckets
    EXPECT_EQ(waveform.frames(), frames);
    for (int perColumn : {64, 128, 1024, 4096, 65536}) {
        // Only whole columns are compared: at 64 frames a column that is 1562 columns, with 35
        // frames left over.
        const int count = int(frames / perColumn);
        const auto columns = waveform.columns(0, int64_t(count) * perColumn, count);
        for (int c = 0; c < count; ++c) {
            const auto expected =
                brute(samples, int64_t(c) * perColumn, int64_t(c + 1) * perColumn);
            ASSERT_EQ(columns[size_t(c)].low, expected.low) << perColumn << " column " << c;
            ASSERT_EQ(columns[size_t(c)].high, expected.high) << perColumn << " column " << c;
        }
    }
    // One column over the whole song takes in those left-over frames too.
    const auto whole = waveform.columns(0, frames, 1);
    const auto expected = brute(samples, 0, frames);
    EXPECT_EQ(whole[0].low, expected.low);
    EXPECT_EQ(whole[0].high, expected.high);
}

TEST(Waveform, OneLoudFrameShowsInTheColumnThatHoldsItAtEveryZoom) {
    const int64_t frames = 1 << 18;
    std::vector<int16_t> samples(size_t(frames) * kChannels, 0);
    const int64_t spike = 123'457;
    // Were only the first channel read, the spike would be missed.
    samples[size_t(spike * kChannels + 1)] = 30000;  // the second channel only
    const Waveform waveform = build(samples, 4096);
    for (int count : {3, 100, 1000, 4095}) {
        const int64_t first = 1000, last = frames - 5000;
        const auto columns = waveform.columns(first, last, count);
        const double perColumn = double(last - first) / count;
        // For 3 columns each is about 85381 frames wide, and the spike, 122457 frames into the
        // range, falls in column 1.
        const int holder = int(double(spike - first) / perColumn);
        for (int c = 0; c < count; ++c) {
            // A column may take in a bucket that it shares with its neighbour.
            if (std::abs(c - holder) <= 1) continue;
            ASSERT_EQ(columns[size_t(c)].high, 0) << count << " columns, column " << c;
        }
        EXPECT_EQ(columns[size_t(holder)].high, 30000) << count << " columns";
    }
}

TEST(Waveform, ColumnsPastTheEndAreFlat) {
    const auto samples = noise(10'000, 2);
    const Waveform waveform = build(samples, 10'000);
    // Each column is 5000 frames wide, so column 0 holds the last frames of the song, and columns
    // 2 and 3 begin at 15000 and 20000, past its 10000 frames.
    const auto columns = waveform.columns(5'000, 25'000, 4);
    EXPECT_NE(columns[0].high, 0);
    EXPECT_EQ(columns[2].low, 0);
    EXPECT_EQ(columns[3].high, 0);
    // An empty range still gives as many columns as were asked for.
    EXPECT_TRUE(waveform.columns(0, 0, 10).size() == 10);
}

}  // namespace
}  // namespace maker
