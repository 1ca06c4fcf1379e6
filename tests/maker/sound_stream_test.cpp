// The formats a user's songs come in, made by the ffmpeg command: songs in
// their usual containers and videos with and without sound, through the
// probe and the decoder, which cut from the sound alone.
#include "audio_fixtures.h"
#include "maker/audio_probe.h"
#include "maker/decoder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace maker {
namespace {

namespace fs = std::filesystem;

using testsupport::runFfmpeg;

// Generated at 48000 Hz, not the decoder's fixed rate, so each decode of it also resamples.
// ffmpeg's sine source is mono.
const std::vector<std::string> kTone = {"-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=48000:duration=3"};
// Lasts 3 s like the tone, so picture and sound end together.
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i",
                                           "testsrc2=size=320x240:rate=25:duration=3"};
const std::vector<std::string> kH264 = {"-c:v",      "libx264",  "-preset",
                                        "ultrafast", "-pix_fmt", "yuv420p"};

// Order is kept because it has meaning to ffmpeg: inputs come first, and output options apply to
// the file name that follows them.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One row says both how a file is made and what the probe and decoder must find in it.
struct Format {
    const char* file;
    std::vector<std::string> made;  // ffmpeg's arguments before the file's name
    bool sound;
};

// Built at start-up from the argument lists above. Such objects are initialised in the order they
// are defined within a file, so kTone, kPicture and kH264 must stay above this table.
const Format kFormats[] = {
    {"song.flac", joined({kTone, {"-c:a", "flac"}}), true},
    {"song.ogg", joined({kTone, {"-c:a", "libopus", "-b:a", "64k"}}), true},
    {"song.m4a", joined({kTone, {"-c:a", "aac", "-b:a", "96k"}}), true},
    {"song.wav", joined({kTone, {"-c:a", "pcm_s16le"}}), true},
    {"video.mp4", joined({kPicture, kTone, kH264, {"-c:a", "aac"}}), true},
    {"video.mkv", joined({kPicture, kTone, kH264, {"-c:a", "aac"}}), true},
    {"video.webm", joined({kPicture, kTone, {"-c:v", "libvpx", "-c:a", "libopus"}}), true},
    {"silent.mp4", joined({kPicture, kH264, {"-an"}}), false},
    {"silent.mkv", joined({kPicture, kH264, {"-an"}}), false},
};

class SoundStream : public testing::Test {
protected:
    // Runs once for the whole suite, so the encoding is not repeated for each test. A failure is
    // only recorded in made_, and each test asserts it before touching the files.
    static void SetUpTestSuite() {
        folder_ = new testsupport::TemporaryFolder;
        for (const Format& format : kFormats) {
            std::vector<std::string> args = format.made;
            args.push_back((folder_->path() / format.file).string());
            // With &= the call is made even after an earlier failure, and one failure keeps made_
            // false.
            made_ &= runFfmpeg(args);
        }
        // Two sounds: the first silent, the second (marked default) a tone.
        made_ &= runFfmpeg(
            joined({kPicture,
                    {"-f", "lavfi", "-i", "anullsrc=sample_rate=48000:duration=3"},
                    kTone,
                    kH264,
                    {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:a", "aac", "-disposition:a:0",
                     "0", "-disposition:a:1", "default", (folder_->path() / "two.mkv").string()}}));
    }
    // Deleting the folder object here ends its life with the suite, after the last test that reads
    // from it.
    static void TearDownTestSuite() { delete folder_; }
    static inline testsupport::TemporaryFolder* folder_ = nullptr;
    static inline bool made_ = true;
};

TEST_F(SoundStream, EachFormatIsProbedAndDecodedFromItsSound) {
    ASSERT_TRUE(made_) << "ffmpeg could not make the files";
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.file);
        const fs::path path = folder_->path() / format.file;
        const AudioProbe probe = probeAudioFile(path);
        const Result<Song> song = decodeSong(path);
        // Probe and decoder must agree that there is no sound, and the decoder must give that as
        // its own fault, not as a general failure to decode.
        if (!format.sound) {
            EXPECT_EQ(probe.kind, AudioKind::noSound);
            ASSERT_FALSE(song);
            EXPECT_EQ(song.message(), utf8(u8"这个文件里没有声音"));
            EXPECT_EQ(song.code(), Fault::noSound);
            continue;
        }
        EXPECT_EQ(probe.kind, AudioKind::audio);
        // The leeway of 120 ms covers the padding that encoders add and the rounding of times in
        // containers.
        EXPECT_NEAR(double(probe.durationMs), 3000, 120);
        ASSERT_TRUE(song) << song.message();
        EXPECT_NEAR(secondsAt(song->frames), 3.0, 0.1);
        EXPECT_EQ(song->channels, 1);
        EXPECT_EQ(song->waveform.frames(), song->frames);
        // The tone itself, not silence or a picture read as sound.
        const auto loudest =
            std::max_element(song->shortTermLoudness.begin(), song->shortTermLoudness.end());
        // On an empty range max_element returns the end, which must not be dereferenced below.
        ASSERT_NE(loudest, song->shortTermLoudness.end());
        // ffmpeg's sine has an amplitude of 1/8, which comes to a loudness of about -22, well
        // above this bound.
        EXPECT_GT(*loudest, -30.0);
    }
}

TEST_F(SoundStream, TheSoundMarkedDefaultIsTakenOverTheFirst) {
    ASSERT_TRUE(made_) << "ffmpeg could not make the files";
    const Result<Song> song = decodeSong(folder_->path() / "two.mkv");
    ASSERT_TRUE(song) << song.message();
    ASSERT_FALSE(song->shortTermLoudness.empty());
    // Had the first sound been taken, every value would be that of silence, far below -30.
    EXPECT_GT(*std::max_element(song->shortTermLoudness.begin(), song->shortTermLoudness.end()),
              -30.0);
}

}  // namespace
}  // namespace maker
