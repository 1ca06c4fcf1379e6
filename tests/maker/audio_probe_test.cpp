// The duration probe over real audio that ffmpeg makes, and over the files a
// download folder really gets: error pages, cut-off files, empty files.
#include "maker/audio_probe.h"
#include "audio_fixtures.h"
#include "child_memory.h"
#include "hostile_audio.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using maker::AudioKind;
using maker::AudioProbe;
namespace fs = std::filesystem;

class AudioProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::TemporaryFolder;
        const fs::path dir = folder_->path();
        ASSERT_TRUE(testsupport::makeTone(dir / "tone.mp3", 3));
        ASSERT_TRUE(testsupport::makeTone(dir / "tone.wav", 2));
        ASSERT_TRUE(testsupport::makeTone(dir / "long.mp3", 95));
        const std::string mp3 = testsupport::readBytes(dir / "tone.mp3");
        const std::string wav = testsupport::readBytes(dir / "tone.wav");
        testsupport::writeBytes(dir / "half.mp3", mp3.substr(0, mp3.size() / 2));
        testsupport::writeBytes(dir / "half.wav", wav.substr(0, wav.size() / 2));
        testsupport::writeBytes(dir / "wav-named.mp3", wav);
        testsupport::writeBytes(dir / "error.mp3",
                                "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
                                "<body><h1>Not Found</h1></body></html>\n");
        testsupport::writeBytes(dir / "empty.mp3", "");
        std::string noise(20000, '\0');
        for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) >> 3);
        testsupport::writeBytes(dir / "noise.mp3", noise);
    }
    static void TearDownTestSuite() { delete folder_; }
    static fs::path file(const char* name) { return folder_->path() / name; }
    static testsupport::TemporaryFolder* folder_;
};

testsupport::TemporaryFolder* AudioProbeTest::folder_ = nullptr;

TEST_F(AudioProbeTest, EachFileIsWhatItIs) {
    const struct {
        const char* name;
        AudioKind kind;
        int64_t durationMs;  // -1: none
    } cases[] = {
        {"tone.mp3", AudioKind::audio, 3000},
        {"tone.wav", AudioKind::audio, 2000},
        {"long.mp3", AudioKind::audio, 95000},
        {"wav-named.mp3", AudioKind::audio, 2000},  // the bytes tell, not the name
        {"half.mp3", AudioKind::truncated, 1500},
        {"half.wav", AudioKind::truncated, 1000},
        {"error.mp3", AudioKind::webPage, -1},
        {"empty.mp3", AudioKind::empty, -1},
        {"noise.mp3", AudioKind::notAudio, -1},
        {"missing.mp3", AudioKind::unreadable, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioProbe probe = maker::probeAudioFile(file(c.name));
        EXPECT_EQ(probe.kind, c.kind);
        if (c.durationMs < 0)
            EXPECT_EQ(probe.durationMs, -1);
        else
            EXPECT_NEAR(static_cast<double>(probe.durationMs), c.durationMs, 150);
    }
}

TEST_F(AudioProbeTest, BytesInMemoryGiveWhatTheFileGives) {
    for (const char* name : {"tone.mp3", "half.wav", "error.mp3", "noise.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(maker::probeAudioBytes(testsupport::readBytes(file(name)), name),
                  maker::probeAudioFile(file(name)));
    }
}

TEST_F(AudioProbeTest, AFolderOrAFileWithoutReadRightIsUnreadable) {
    EXPECT_EQ(maker::probeAudioFile(folder_->path()).kind, AudioKind::unreadable);
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const fs::path locked = file("locked.mp3");
    fs::copy_file(file("tone.mp3"), locked, fs::copy_options::overwrite_existing);
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(maker::probeAudioFile(locked).kind, AudioKind::unreadable);
}

// An MP3 made by ffmpeg with its extra arguments; false when ffmpeg fails.
bool makeMp3(const fs::path& path, double seconds, std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "-f",   "lavfi",      "-i",   "sine=duration=" + std::to_string(seconds),
        "-c:a", "libmp3lame", "-b:a", "128k"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path.string());
    return testsupport::runFfmpeg(std::move(args));
}

// Zeros after the frames (a copy padded to a size, a disk image's slack)
// are no time: the length a header states, or the frames there are, or an
// estimate said to be one, never the bit rate times the whole size.
TEST_F(AudioProbeTest, ZerosAfterTheFramesAreNoTime) {
    constexpr uintmax_t kZeros = 100'000'000;
    const struct {
        const char* name;
        double seconds;
        std::vector<std::string> extra;
        int64_t durationMs;
        bool approximate;
    } cases[] = {
        {"padded-info.mp3", 3, {}, 3000, false},
        {"padded-bare.mp3", 3, {"-write_xing", "0"}, 3000, false},
        // More frames than the probe reads: the end of the frames is found, roughly.
        {"padded-long.mp3", 200, {"-write_xing", "0"}, 200000, true},
        // Frames to the end: the bit rate's length stands.
        {"bare.mp3", 200, {"-write_xing", "0"}, 200000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = file(c.name);
        ASSERT_TRUE(makeMp3(path, c.seconds, c.extra));
        // Sparse: the zeros cost no disk.
        if (std::string(c.name).starts_with("padded"))
            fs::resize_file(path, fs::file_size(path) + kZeros);
        const AudioProbe probe = maker::probeAudioFile(path);
        EXPECT_EQ(probe.kind, AudioKind::audio);
        EXPECT_NEAR(static_cast<double>(probe.durationMs), c.durationMs,
                    c.approximate ? 2000 : 150);
        EXPECT_EQ(probe.approximate, c.approximate);
    }
}

// The bytes of a file in memory whose middle cannot be read: a probe that
// read past its limits would fault.
class GuardedBytes {
public:
    GuardedBytes(const std::string& bytes, size_t head, size_t tail) {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        size_ = (bytes.size() + page - 1) / page * page;
        memory_ = static_cast<char*>(
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        std::memcpy(memory_, bytes.data(), bytes.size());
        const size_t from = (head + page - 1) / page * page;
        const size_t to = (bytes.size() - tail) / page * page;
        if (to > from) ::mprotect(memory_ + from, to - from, PROT_NONE);
        view_ = std::string_view(memory_, bytes.size());
    }
    ~GuardedBytes() { ::munmap(memory_, size_); }
    [[nodiscard]] std::string_view view() const { return view_; }

private:
    char* memory_ = nullptr;
    size_t size_ = 0;
    std::string_view view_;
};

TEST_F(AudioProbeTest, ALongFileIsReadFromItsHeadersAndNeverWhole) {
    for (const char* name : {"ten-minutes.wav", "ten-minutes.mp3"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(testsupport::makeTone(file(name), 600));
        const std::string bytes = testsupport::readBytes(file(name));
        ASSERT_GT(bytes.size(), 8u * 1024 * 1024);
        // The probe's limit and its buffer ahead; the demuxers look at the
        // last bytes for trailing tags.
        const GuardedBytes guarded(bytes, 2 * maker::kProbeBytes, 64 * 1024);
        const AudioProbe probe = maker::probeAudioBytes(guarded.view(), name);
        EXPECT_EQ(probe.kind, AudioKind::audio);
        EXPECT_NEAR(static_cast<double>(probe.durationMs), 600000, 200);
    }
}

// Headers that no song has: each is refused before anything is allocated
// for what it claims, and the whole folder of them costs a few megabytes.
TEST_F(AudioProbeTest, HeadersThatNoSongHasAreRefusedWithinAFewMegabytes) {
    const auto hostile = testsupport::hostileAudio();
    for (const auto& h : hostile) testsupport::writeBytes(file(h.name), h.bytes);
    const testsupport::ChildRun run = testsupport::runInChild(
        [] {
            (void)maker::probeAudioFile(file("tone.wav"));
            (void)maker::probeAudioFile(file("tone.mp3"));
        },
        [&] {
            std::string kinds;
            for (const auto& h : hostile)
                kinds += std::to_string(int(maker::probeAudioFile(file(h.name)).kind)) + " ";
            return kinds;
        });
    ASSERT_TRUE(run.finished) << "the probe was killed or ran out of its processor time";
    std::string refused;
    for (size_t i = 0; i < hostile.size(); ++i)
        refused += std::to_string(int(AudioKind::notAudio)) + " ";
    EXPECT_EQ(run.said, refused) << "kinds in the order of testsupport::hostileAudio()";
    EXPECT_LT(run.grownKb, 8 * 1024);
}

TEST_F(AudioProbeTest, AHostileHeaderInMemoryIsRefusedAsInAFile) {
    for (const auto& h : testsupport::hostileAudio()) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(maker::probeAudioBytes(h.bytes, h.name).kind, AudioKind::notAudio);
    }
}

}  // namespace
