/*
 * Tests the demo songs' audio and the cache that serves it. The file tests pick an id by its song
 * length, make the audio and have ffprobe and ffmpeg measure it, so that the encoder is judged by
 * an independent decoder. The loudness test sets ffmpeg's readings against the sections of the
 * tune made from the same id. The cache tests replace the audio maker with small counting ones, so
 * that sizes, evictions and repeated makes can be worked out by hand.
 */
#include "song_audio.h"
#include "base/worker.h"
#include "media_probe.h"
#include "tune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using demo::AudioFormat;

// Tries the ids upward from 10001 and returns the first whose song lasts that long, so the same
// length gives the same id each time. Empty when no five-digit id fits. The id may be one listed
// as WAV, which is why callers name the format themselves.
std::string idLasting(int seconds) {
    for (int n = 10001; n < 100000; ++n)
        if (demo::songSeconds(std::to_string(n)) == seconds) return std::to_string(n);
    return {};
}

TEST(SongFormat, IsWavForEveryTenthSongAndMp3ForTheRest) {
    EXPECT_EQ(demo::songFormat("10001"), AudioFormat::mp3);
    EXPECT_EQ(demo::songFormat("10009"), AudioFormat::mp3);
    EXPECT_EQ(demo::songFormat("10010"), AudioFormat::wav);
    EXPECT_EQ(demo::songFormat("90100"), AudioFormat::wav);
    EXPECT_STREQ(demo::contentTypeOf(AudioFormat::mp3), "audio/mpeg");
    EXPECT_STREQ(demo::extensionOf(AudioFormat::wav), "wav");
}

struct FileCase {
    int seconds;
    AudioFormat format;
    const char* codec;
    int sampleRate;
};

class SongFileOfKind : public ::testing::TestWithParam<FileCase> {};
// The cases of 60 s and 61 s stand on either side of the point where MP3 files change from 44100
// to 22050 samples a second.
INSTANTIATE_TEST_SUITE_P(Kinds, SongFileOfKind,
                         ::testing::Values(FileCase{5, AudioFormat::mp3, "mp3", 44100},
                                           FileCase{60, AudioFormat::mp3, "mp3", 44100},
                                           FileCase{61, AudioFormat::mp3, "mp3", 22050},
                                           FileCase{180, AudioFormat::mp3, "mp3", 22050},
                                           FileCase{33, AudioFormat::wav, "pcm_s16le", 22050}));

TEST_P(SongFileOfKind, IsAudioOfTheSongsLength) {
    const FileCase& c = GetParam();
    const std::string id = idLasting(c.seconds);
    const std::string file = demo::makeSongAudio(id, c.format);
    ASSERT_FALSE(file.empty());
    const testsupport::Probe found = testsupport::probe(file);
    EXPECT_EQ(found.codec, c.codec);
    EXPECT_EQ(found.sampleRate, c.sampleRate);
    EXPECT_EQ(found.channels, 1);
    EXPECT_NEAR(found.seconds, c.seconds, 0.1) << id;
    // Stricter than the duration above, which may be off by 0.1 s: 61 s at 22050 must decode to
    // exactly 1345050 samples.
    EXPECT_EQ(testsupport::decodedSampleCount(file), static_cast<size_t>(c.seconds * c.sampleRate))
        << "decoded to the sample, without the encoder's delay and padding";
}

TEST(SongFile, IsTheSameBytesForTheSameIdAndOthersForAnother) {
    const std::string id = idLasting(20);
    const std::string mp3 = demo::makeSongAudio(id, AudioFormat::mp3);
    // Made twice from scratch, so anything random or dependent on time in the file would show.
    EXPECT_EQ(demo::makeSongAudio(id, AudioFormat::mp3), mp3);
    EXPECT_NE(demo::makeSongAudio(idLasting(21), AudioFormat::mp3), mp3);
    EXPECT_EQ(demo::makeSongAudio(id, AudioFormat::wav), demo::makeSongAudio(id, AudioFormat::wav));
}

// The 30 s of the highest short-term loudness, as a ringtone maker suggests
// them, lie in a chorus: measured on the decoded MP3 by ffmpeg's meter.
TEST(SongFile, ItsLoudestThirtySecondsAreAChorus) {
    const std::string id = idLasting(180);
    const std::vector<double> loudness =
        testsupport::shortTermLoudness(demo::makeSongAudio(id, AudioFormat::mp3));
    // A song of 180 s gives about 1800 points at ten a second; the bound leaves some room and
    // ensures that the windows below exist.
    ASSERT_GE(loudness.size(), 1700u);
    constexpr size_t kWindow = 300;  // 30 s of 100 ms points
    double best = -1e9;
    size_t bestEnd = 0;
    // Slides a window over the points from end - 300 up to, but not including, end. The windows
    // are equally long, so comparing sums is the same as comparing averages; of equal ones the
    // earliest stays.
    for (size_t end = kWindow; end <= loudness.size(); ++end) {
        const double sum = std::accumulate(loudness.begin() + static_cast<long>(end - kWindow),
                                           loudness.begin() + static_cast<long>(end), 0.0);
        if (sum > best) best = sum, bestEnd = end;
    }
    // Each point measures the 3 s before it.
    const double start = static_cast<double>(bestEnd - kWindow) / 10 - 3;
    // With bestEnd at 900 the span runs from 600 / 10 - 3 = 57 s to 90 s: 33 s, because the first
    // point already looks back 3 s.
    const double end = static_cast<double>(bestEnd) / 10;
    const demo::Tune tune(id, 22050);
    bool inChorus = false;
    // The whole span must fit into a single loud section, with 1.5 s of slack at each end.
    for (const auto& section : tune.sections())
        if (section.loud && start >= section.start / 22050.0 - 1.5 &&
            end <= section.end / 22050.0 + 1.5)
            inChorus = true;
    EXPECT_TRUE(inChorus) << "loudest from " << start << " s to " << end << " s";

    // Verse and chorus differ plainly to the meter as well.
    const auto& sections = tune.sections();
    ASSERT_GE(sections.size(), 2u);
    // At 22050 samples a second a 100 ms point covers 2205 samples, so sample 44100 reads point
    // 20.
    const auto at = [&](size_t sample) { return loudness[sample / 2205]; };
    // Read one second before each section ends, where the 3 s behind the point reach back to 4 s
    // before the end, clear of the change if the section is at least that long.
    EXPECT_GT(at(sections[1].end - 22050) - at(sections[0].end - 22050), 9.0);
}

// A maker that counts its calls and makes files of the size the id names.
struct CountingMaker {
    // A pointer, so that copies of the maker still count into the test's one map.
    std::map<std::string, int>* calls;
    std::string operator()(std::string_view id, AudioFormat) const {
        ++(*calls)[std::string(id)];
        return std::string(static_cast<size_t>(std::stoi(std::string(id))), 'x');
    }
};

TEST(SongAudioCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyAskedFor) {
    std::map<std::string, int> calls;
    demo::SongAudioCache cache(300, CountingMaker{&calls});
    EXPECT_EQ(cache.get("100", AudioFormat::mp3)->size(), 100u);
    (void)cache.get("101", AudioFormat::mp3);
    (void)cache.get("100", AudioFormat::mp3);  // asked for again: now the most recent
    // 100 and 101 bytes fit the budget of 300 together.
    EXPECT_EQ(cache.bytesHeld(), 201u);
    (void)cache.get("102", AudioFormat::mp3);
    // Adding 102 would make 303, so 101, asked for longest ago, is dropped and 100 + 102 = 202
    // remain.
    EXPECT_EQ(cache.bytesHeld(), 202u);
    EXPECT_EQ(cache.filesHeld(), 2u);
    (void)cache.get("100", AudioFormat::mp3);
    (void)cache.get("102", AudioFormat::mp3);
    // Asking again for the two files still held has not called the maker.
    EXPECT_EQ(calls["100"], 1);
    EXPECT_EQ(calls["102"], 1);
    (void)cache.get("101", AudioFormat::mp3);
    EXPECT_EQ(calls["101"], 2) << "the least recently asked for went";
    // Sizes from 110 to 199 force evictions again and again; the budget must hold after each
    // request, not just at the end.
    for (int n = 110; n < 200; ++n) {
        (void)cache.get(std::to_string(n), AudioFormat::wav);
        ASSERT_LE(cache.bytesHeld(), 300u);
    }
}

TEST(SongAudioCache, KeepsTheFormatsApart) {
    std::map<std::string, int> calls;
    demo::SongAudioCache cache(1000, CountingMaker{&calls});
    (void)cache.get("10", AudioFormat::mp3);
    (void)cache.get("10", AudioFormat::wav);
    (void)cache.get("10", AudioFormat::mp3);
    // Three requests but two makes: the third finds the MP3 still there beside the WAV of the same
    // id.
    EXPECT_EQ(calls["10"], 2);
    EXPECT_EQ(cache.filesHeld(), 2u);
}

TEST(SongAudioCache, AFileOverTheBudgetIsServedAndTakesThePlaceOfTheOthers) {
    std::map<std::string, int> calls;
    demo::SongAudioCache cache(300, CountingMaker{&calls});
    (void)cache.get("200", AudioFormat::mp3);
    // 500 bytes exceed the budget of 300 by themselves, yet the file is handed out whole and kept,
    // and the 200 held before go.
    EXPECT_EQ(cache.get("500", AudioFormat::mp3)->size(), 500u);
    EXPECT_EQ(cache.filesHeld(), 1u);
    EXPECT_EQ(cache.bytesHeld(), 500u);
    (void)cache.get("50", AudioFormat::mp3);
    // The next file pushes the oversized one out, which brings the cache back within its budget.
    EXPECT_EQ(cache.bytesHeld(), 50u);
}

TEST(SongAudioCache, AFileThatCannotBeMadeIsNotKept) {
    int calls = 0;
    // The first call returns an empty string, which stands for a failed make; later calls succeed.
    demo::SongAudioCache cache(1000, [&calls](std::string_view, AudioFormat) {
        return ++calls == 1 ? std::string() : std::string("made");
    });
    // The caller still gets a string to read, just an empty one, and the next request tries the
    // maker again.
    EXPECT_TRUE(cache.get("1", AudioFormat::mp3)->empty());
    EXPECT_EQ(cache.filesHeld(), 0u);
    EXPECT_EQ(*cache.get("1", AudioFormat::mp3), "made");
    EXPECT_EQ(calls, 2);
}

TEST(SongAudioCache, MakesAFileOnceForCallersAtTheSameMoment) {
    // Atomic because the maker may run for both ids at once, on different threads.
    std::atomic<int> calls = 0;
    demo::SongAudioCache cache(1000, [&calls](std::string_view id, AudioFormat) {
        ++calls;
        // Keeps a make going long enough for the other callers to ask for the same id meanwhile; a
        // cache that did not make them wait for it would call the maker again.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::string(id);
    });
    std::vector<base::Worker> callers(8);
    std::atomic<int> right = 0;
    for (int n = 0; n < 8; ++n)
        ASSERT_TRUE(callers[n].start("cache-caller", [&cache, &right, n](std::stop_token) {
            // Four callers share each id, so eight requests should need two makes.
            const std::string id = n % 2 == 0 ? "even" : "odd";
            // The comparison adds 1 for a caller that received the content of its own id, and 0
            // otherwise.
            right += *cache.get(id, AudioFormat::mp3) == id;
        }));
    // Both counts are final only once the callers have ended.
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(right, 8);
}

}  // namespace
