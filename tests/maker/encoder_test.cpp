/*
 * Saves clips of a three-second song as ringtones and judges the result by decoding the file again
 * and by counting what is in the folder. The fixture gives each test a fresh song and an empty
 * folder, so the counts start from zero. Refused or stopped saves must leave the count as it was,
 * which also catches work files left behind.
 */
#include "maker/encoder.h"

#include "maker/decoder.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace maker {
namespace {

namespace fs = std::filesystem;

class Encoder : public testing::Test {
protected:
    // The channels differ in level, 12000 against 9000, so a swap would show where samples are
    // compared exactly.
    void SetUp() override {
        song_.channels = 2;
        song_.frames = frameAt(3);
        song_.samples.resize(size_t(song_.frames) * 2);
        for (int64_t f = 0; f < song_.frames; ++f)
            for (int c = 0; c < 2; ++c)
                song_.samples[size_t(2 * f + c)] = int16_t(std::lrint(
                    (c ? 9000 : 12000) * std::sin(2 * std::numbers::pi * 500 * secondsAt(f))));
    }
    // The iterator skips only "." and "..", so files whose names start with a dot are counted too.
    int entries() const { return int(std::distance(fs::directory_iterator(folder_), {})); }

    const testsupport::TemporaryFolder temporary_;
    // Initialised from temporary_, so it must stay declared after it.
    const fs::path folder_ = temporary_.path();
    Song song_;
};

TEST_F(Encoder, TheFormatIsTheExtensionsInAnyCase) {
    const struct {
        // Only the last extension counts, so "f.m4r.txt" has no format, and neither has "m4r", a
        // name without a dot.
        const char* name;
        std::optional<Format> format;
    } cases[] = {{"a.m4r", Format::m4r},     {"b.OGG", Format::ogg},   {"c.Mp3", Format::mp3},
                 {"d.wav", Format::wav},     {"e.flac", std::nullopt}, {"m4r", std::nullopt},
                 {"f.m4r.txt", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(formatOfName(c.name), c.format) << c.name;
    // The longest length is itself allowed and one frame more is not. The limit belongs to m4r:
    // ogg takes ten times as much.
    EXPECT_TRUE(checkLength(Format::m4r, kLongestM4rFrames));
    EXPECT_FALSE(checkLength(Format::m4r, kLongestM4rFrames + 1));
    EXPECT_TRUE(checkLength(Format::ogg, kLongestM4rFrames * 10));
}

TEST_F(Encoder, EveryFormatDecodesBackWithItsTitleAndLength) {
    // Made directly with no fades and no loudness step, so the clip carries the song's samples
    // unchanged and the WAV can be compared exactly.
    const Clip clip(song_, {0, song_.frames}, 0, 0);
    const std::string title = utf8(u8"测试 铃声");
    for (Format format : {Format::m4r, Format::ogg, Format::mp3, Format::wav}) {
        const fs::path target = folder_ / (std::string("clip") + extensionOf(format));
        const auto saved = saveRingtone(clip, format, title, target, TakenName::refuse);
        ASSERT_TRUE(saved) << saved.message();
        EXPECT_EQ(saved->file, target);
        const auto back = decodeSong(target);
        ASSERT_TRUE(back) << extensionOf(format) << ": " << back.message();
        EXPECT_EQ(back->title, title) << extensionOf(format);
        EXPECT_EQ(back->channels, 2);
        // Lossy encoders pad the sound to whole frames. The tolerance of 1152 is the length of one
        // MP3 frame.
        EXPECT_NEAR(double(back->frames), double(song_.frames), 1152) << extensionOf(format);
        if (format == Format::wav) {
            EXPECT_EQ(back->samples, song_.samples);
        }
    }
    EXPECT_EQ(entries(), 4);
}

TEST_F(Encoder, AStopOrATakenNameLeavesNothingNew) {
    const Clip clip(song_, {0, song_.frames}, 0, 0);
    std::stop_source stop;
    stop.request_stop();
    const auto stopped =
        saveRingtone(clip, Format::ogg, "", folder_ / "x.ogg", TakenName::number, stop.get_token());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.message(), utf8(u8"已取消"));
    EXPECT_EQ(stopped.code(), Fault::cancelled);
    EXPECT_EQ(entries(), 0);

    ASSERT_TRUE(saveRingtone(clip, Format::wav, "", folder_ / "x.wav", TakenName::refuse));
    const auto size = fs::file_size(folder_ / "x.wav");
    // This clip has 100 frames against the three seconds already saved, so replacing the file
    // would change its size.
    EXPECT_FALSE(saveRingtone(Clip(song_, {0, 100}, 0, 0), Format::wav, "", folder_ / "x.wav",
                              TakenName::refuse));
    EXPECT_EQ(fs::file_size(folder_ / "x.wav"), size);
    // Numbering starts at 2, the taken name counting as the first.
    const auto numbered = saveRingtone(clip, Format::wav, "", folder_ / "x.wav", TakenName::number);
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->file.filename(), "x (2).wav");
    EXPECT_EQ(entries(), 2);
    // Over 40 s is no iPhone ringtone, and nothing is written for it.
    Song longer = song_;
    // One frame past the limit, with silence for samples since only the length matters here.
    longer.frames = kLongestM4rFrames + 1;
    longer.samples.assign(size_t(longer.frames) * 2, 0);
    const auto refused = saveRingtone(Clip(longer, {0, longer.frames}, 0, 0), Format::m4r, "",
                                      folder_ / "long.m4r", TakenName::number);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.message().find("40"), std::string::npos);
    EXPECT_EQ(entries(), 2);
}

}  // namespace
}  // namespace maker
