// The bounds on what a file may say about itself, at their edges.
#include "maker/audio_limits.h"
#include "hostile_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace maker {
namespace {

// The accepted ranges include both ends: 8000 to 384000 Hz and 1 to 8 channels. 7999, 384001, 0
// and 9 lie just outside.
TEST(AudioLimits, RatesAndChannelsOfSongsPassAndNoOthers) {
    const struct {
        int rate, channels;
        bool passes;
    } cases[] = {
        {8000, 1, true},    {384000, 8, true},   {44100, 2, true},          {7999, 2, false},
        {384001, 2, false}, {44100, 9, false},   {44100, 0, false},         {0, 2, false},
        {1, 2, false},      {44100, 513, false}, {2'097'168'000, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels));
        EXPECT_EQ(checkFrameFormat(c.rate, c.channels).ok(), c.passes);
    }
}

// Durations are in milliseconds and sizes in bytes. The accepted file has about 156 bytes for each
// second, the refused ones about 0.8 and 4, so the bound lies between 4 and 156.
TEST(AudioLimits, ADurationMustFitTheFilesSize) {
    EXPECT_TRUE(checkDuration(180'000, 28'000));  // 1 % of a 3-minute MP3, cut short
    EXPECT_TRUE(checkDuration(-1, 100));          // not known
    EXPECT_FALSE(checkDuration(3'600'000, 3'000));
    EXPECT_FALSE(checkDuration(1'190'000, 4'804));  // a 1 Hz stereo WAV's 20 minutes
}

// Reads from a string as from a file: a short count near the end, 0 at or past it. The string is
// captured by reference and must outlive the returned reader.
ReadAt over(const std::string& bytes) {
    return [&bytes](int64_t offset, char* into, int64_t size) -> int64_t {
        if (offset >= int64_t(bytes.size())) return 0;
        const int64_t n = std::min<int64_t>(size, int64_t(bytes.size()) - offset);
        std::memcpy(into, bytes.data() + offset, size_t(n));
        return n;
    };
}

TEST(AudioLimits, EveryRiffChunkButTheSoundMustLieWithinTheFile) {
    using testsupport::le32;
    const testsupport::WavFormat mono{1, 1, 44100, 16};
    const std::string whole =
        testsupport::wavFile(mono, 100, testsupport::riffChunk("LIST", "INFO"));
    std::string cutInSound = whole.substr(0, whole.size() - 50);
    std::string longList = whole;
    // The size field follows the four letters of the chunk's name; 1000 bytes reach past the end
    // of this small file.
    longList.replace(whole.find("LIST") + 4, 4, le32(1000));
    // Placed after the sound, so the check fails this case only if it walks on beyond the sound
    // chunk.
    std::string trailing = whole + "id3 " + le32(0x7fffffff) + "ID3";
    const struct {
        const char* name;
        std::string bytes;
        bool passes;
    } cases[] = {
        {"whole", whole, true},
        {"cut in its sound", cutInSound, true},
        {"not RIFF", std::string("ID3\x04") + std::string(100, '\0'), true},
        {"a LIST past the end", longList, false},
        {"a chunk after the sound past the end", trailing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Status checked = checkRiffChunks(over(c.bytes), int64_t(c.bytes.size()));
        EXPECT_EQ(checked.ok(), c.passes) << checked.message();
    }
}

}  // namespace
}  // namespace maker
