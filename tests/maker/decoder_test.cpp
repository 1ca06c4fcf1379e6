#include "maker/decoder.h"
#include "audio_fixtures.h"
#include "base/worker.h"
#include "child_memory.h"
#include "hostile_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace maker {
namespace {

namespace fs = std::filesystem;

// A 16-bit PCM WAV file of a sine, channel c at amplitude 0.5 / (c + 1).
void writeWav(const fs::path& path, int rate, int channels, double seconds) {
    const int64_t frames = std::llround(seconds * rate);
    std::vector<int16_t> samples(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[size_t(f * channels + c)] = int16_t(
                std::lrint(16000.0 / (c + 1) * std::sin(2 * std::numbers::pi * 441 * f / rate)));
    const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
    const auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<char*>(&v), 2); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    out << "RIFF" << u32(36 + bytes) << "WAVEfmt " << u32(16) << u16(1) << u16(uint16_t(channels))
        << u32(uint32_t(rate)) << u32(uint32_t(rate * channels * 2)) << u16(uint16_t(channels * 2))
        << u16(16) << "data" << u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

class Decoder : public testing::Test {
protected:
    testsupport::TemporaryFolder temporary_;
    fs::path folder_ = temporary_.path();
};

TEST_F(Decoder, AWavAtTheFixedRateIsDecodedToItsOwnSamples) {
    const fs::path path = folder_ / "mono.wav";
    writeWav(path, kSampleRate, 1, 3);
    const auto song = decodeSong(path);
    ASSERT_TRUE(song) << song.message();
    EXPECT_EQ(song->channels, 1);
    EXPECT_EQ(song->frames, 3 * kSampleRate);
    ASSERT_EQ(song->keptFrames(), song->frames);
    EXPECT_EQ(
        song->samples[100],
        int16_t(std::lrint(16000.0 * std::sin(2 * std::numbers::pi * 441 * 100 / kSampleRate))));
    EXPECT_EQ(song->waveform.frames(), song->frames);
    EXPECT_EQ(int64_t(song->shortTermLoudness.size()), song->frames / kLoudnessStepFrames);
    // A 441 Hz sine, where the K-weighting is nearly flat: its mean square, less 0.691 dB.
    const double amplitude = 16000.0 / 32768;
    EXPECT_NEAR(song->shortTermLoudness.back(), 10 * std::log10(amplitude * amplitude / 2) - 0.691,
                0.2);
}

TEST_F(Decoder, OtherRatesAndLayoutsBecomeTheFixedRateInMonoOrStereo) {
    struct Case {
        int rate, channels, expectChannels;
    } cases[] = {{48000, 1, 1}, {22050, 2, 2}, {8000, 6, 2}};
    for (const Case& c : cases) {
        const fs::path path = folder_ / ("in" + std::to_string(c.rate) + ".wav");
        writeWav(path, c.rate, c.channels, 2);
        const auto song = decodeSong(path);
        ASSERT_TRUE(song) << song.message();
        EXPECT_EQ(song->channels, c.expectChannels);
        EXPECT_NEAR(double(song->frames), 2.0 * kSampleRate, 64) << c.rate;
    }
}

TEST_F(Decoder, KeepsOnlyThePartAskedFor) {
    const fs::path path = folder_ / "stereo.wav";
    writeWav(path, kSampleRate, 2, 4);
    const auto whole = decodeSong(path);
    DecodeOptions options;
    options.keep = Selection{12'345, 100'000};
    options.waveform = options.loudness = false;
    const auto part = decodeSong(path, options);
    ASSERT_TRUE(part) << part.message();
    EXPECT_GE(part->frames, 100'000);  // decoding ends after the part
    EXPECT_LT(part->frames, whole->frames);
    EXPECT_EQ(part->keptStart, 12'345);
    ASSERT_EQ(part->keptFrames(), 100'000 - 12'345);
    EXPECT_TRUE(std::equal(part->samples.begin(), part->samples.end(),
                           whole->samples.begin() + 2 * 12'345));
    EXPECT_TRUE(part->shortTermLoudness.empty());
}

TEST_F(Decoder, ReportsProgressAndStopsWhenAsked) {
    const fs::path path = folder_ / "long.wav";
    writeWav(path, kSampleRate, 2, 60);
    std::vector<double> parts;
    ASSERT_TRUE(decodeSong(path, {}, [&](double part) { parts.push_back(part); }));
    ASSERT_GE(parts.size(), 10u);
    EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end()));
    EXPECT_EQ(parts.back(), 1.0);

    // A stop from the progress callback, as from another thread.
    std::stop_source stop;
    const auto stopped = decodeSong(
        path, {},
        [&](double part) {
            if (part > 0.3) stop.request_stop();
        },
        stop.get_token());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.message(), utf8(u8"已取消"));
    EXPECT_EQ(stopped.code(), Fault::cancelled);
    base::Worker worker;
    ASSERT_TRUE(worker.start("decoder", [&](std::stop_token token) {
        const auto song = decodeSong(path, {}, {}, token);
        EXPECT_FALSE(song.ok() && song->frames != 60 * kSampleRate);
    }));
    worker.requestStop();
}

TEST_F(Decoder, ALongSongIsRefusedBeforeItIsDecoded) {
    const fs::path path = folder_ / "long.wav";
    writeWav(path, 8000, 1, 70);
    DecodeOptions options;
    options.maxFrames = int64_t(kSampleRate) * 60;
    const auto song = decodeSong(path, options);
    ASSERT_FALSE(song);
    EXPECT_NE(song.message().find("1"), std::string::npos) << song.message();
}

// Headers that no song has are refused, with the reason, before a resampler
// or a buffer is made for what they claim: the decoder's memory stays far
// below what the claims would take, and its time is that of a refusal.
TEST_F(Decoder, HeadersThatNoSongHasAreRefusedWithTheirReason) {
    const struct {
        const char* name;
        const char8_t* reason;
    } expected[] = {
        {"rate-1000000000-2mb.wav", u8"1000000000 Hz"},
        {"rate-1000000000.wav", u8"1000000000 Hz"},
        {"rate-2000000.wav", u8"2000000 Hz"},
        {"rate-2097168000.wav", u8"2097168000 Hz"},
        {"rate-384001.wav", u8"采样率"},
        {"rate-7999.wav", u8"采样率"},
        {"rate-1-stereo.wav", u8"采样率是 1 Hz"},
        {"list-ffffffed.wav", u8"LIST"},
        {"channels-513.wav", u8"声道数是 513"},
        {"channels-9.wav", u8"声道数是 9"},
        {"block-65535.wav", u8""},
        {"id3-frame-256mb.mp3", u8""},
        {"rate-2097168000.m4a", u8"2097168000 Hz"},
        {"channels-513.m4a", u8"声道数是 513"},
        {"samples-1g.m4a", u8""},
    };
    const auto hostile = testsupport::hostileAudio();
    ASSERT_EQ(hostile.size(), std::size(expected));
    for (const auto& h : hostile) {
        std::ofstream(folder_ / h.name, std::ios::binary) << h.bytes;
    }
    const fs::path good = folder_ / "good.wav";
    writeWav(good, 48000, 2, 1);
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].name);
        ASSERT_EQ(std::string(hostile[i].name), expected[i].name);
        const fs::path path = folder_ / hostile[i].name;
        const testsupport::ChildRun run =
            testsupport::runInChild([&] { (void)decodeSong(good); },
                                    [&] {
                                        const auto song = decodeSong(path);
                                        return song ? std::string("decoded") : song.message();
                                    });
        ASSERT_TRUE(run.finished) << "the decoder was killed or ran out of its processor time";
        EXPECT_NE(run.said, "decoded");
        EXPECT_NE(run.said.find(utf8(expected[i].reason)), std::string::npos) << run.said;
        EXPECT_LT(run.grownKb, 64 * 1024);
    }
}

// A header that promises far more than the file holds (a Xing header's 19
// minutes in three frames: a lie, or a download cut short) gets no memory
// for its promise, nor a refusal for its length: what is there is decoded.
TEST_F(Decoder, ALengthTheFileCannotHoldIsNotTaken) {
    const struct {
        const char* name;
        uint32_t frames;
    } cases[] = {{"19-minutes.mp3", 19 * 60 * 44100 / 1152}, {"7-hours.mp3", 1'000'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_ / c.name;
        std::ofstream(path, std::ios::binary) << testsupport::xingMp3(c.frames, 3);
        const auto song = decodeSong(path);
        ASSERT_TRUE(song) << song.message();
        EXPECT_LE(song->frames, 4 * 1152);
        EXPECT_LT(song->samples.capacity(), size_t(kSampleRate) * 2 * 2);
    }
}

// Zeros after the frames give a length from the bit rate and the size far
// past the longest song: the song is what its frames hold, and is taken.
TEST_F(Decoder, ZerosAfterTheFramesAreNoSong) {
    const fs::path path = folder_ / "padded.mp3";
    ASSERT_TRUE(testsupport::makeTone(path, 3));
    fs::resize_file(path, fs::file_size(path) + 100'000'000);  // sparse
    const auto song = decodeSong(path);
    ASSERT_TRUE(song) << song.message();
    EXPECT_NEAR(secondsAt(song->frames), 3.0, 0.1);
    EXPECT_FALSE(song->truncated);
}

}  // namespace
}  // namespace maker
