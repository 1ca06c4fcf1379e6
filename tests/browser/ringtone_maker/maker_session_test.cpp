// The maker window's core without a display: a fake view takes what the
// session shows, and runs what its workers post, on the test's thread.
#include "browser/ringtone_maker/maker_session.h"

#include "base/utf8_literal.h"
#include "maker/audio_probe.h"
#include "maker/clip.h"
#include "maker/decoder.h"
#include "maker/encoder.h"
#include "maker/loop.h"
#include "maker/module.h"
#include "maker/suggestion.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numbers>

// Declared by hand, with C linkage, so the linker finds it by its plain name and does not compare
// types. This signature has to be kept equal to the definition's.
extern "C" const maker::ModuleCalls* quorvel_maker_calls();

namespace ringtone_maker {
namespace {

namespace fs = std::filesystem;

using base::utf8;

// The maker's own calls: the table that the module's entry point gives.
const maker::ModuleCalls& calls() { return *quorvel_maker_calls(); }

// Only the task queue is behind the mutex. The fields that the show calls write are plain, so
// those calls must come on the test's thread, which for a worker means from inside a posted task.
class FakeView : public MakerView {
public:
    // Callable from any thread. It only queues: nothing runs until the test calls runUntil or
    // runPosted.
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        posted_.notify_all();
    }
    void showProgress(double part) override { progress = part; }
    void showSong(std::shared_ptr<const maker::Song> shown, const maker::ModuleCalls&,
                  maker::Selection suggested) override {
        song = std::move(shown);
        suggestion = suggested;
    }
    void showLevel(const std::string& text) override {
        level = text;
        // Counted because the text alone cannot tell a second call with the same level from no
        // call at all.
        ++levels;
    }
    void showStatus(const std::string& text, Note shownNote) override {
        status = text;
        note = shownNote;
    }
    void showSaving(bool now) override { saving = now; }
    void showSaved(const fs::path& file) override { saved = file; }
    void playRing(std::shared_ptr<const std::vector<int16_t>> samples, int64_t frames, int64_t gap,
                  int times) override {
        ring = std::move(samples);
        ringClip = frames;
        ringGap = gap;
        ringTimes = times;
    }

    // Runs posted tasks until `done` holds, for at most `seconds`.
    template <class Done>
    bool runUntil(Done done, double seconds = 30) {
        // Fixed once for the whole run, so a stream of tasks does not push it back. The cast is
        // needed because fractional seconds do not convert implicitly to the clock's whole ticks.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        // The condition is checked before the first wait and again after each task, without the
        // lock. Once it holds, the remaining tasks stay queued for a later call.
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                // With a predicate, wait_until returns the predicate's last value. False therefore
                // means that the queue was empty at the deadline; a task already queued by then is
                // still run.
                if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); }))
                    return false;
                // Moved out so that the lock is released before the task runs. A task that posts
                // another would otherwise lock the same non-recursive mutex twice.
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }
    // Runs what has been posted so far.
    void runPosted() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex_);
            // Takes the whole batch at once. Tasks posted while these run land in the emptied
            // queue and wait for the next call, so the loop ends even if tasks keep posting.
            now.swap(tasks_);
        }
        for (auto& task : now) task();
    }

    double progress = 0;
    std::shared_ptr<const maker::Song> song;
    maker::Selection suggestion;
    std::string level, status;
    int levels = 0;
    Note note = Note::lasting;
    bool saving = false;
    fs::path saved;
    std::shared_ptr<const std::vector<int16_t>> ring;
    int64_t ringClip = 0, ringGap = 0;
    int ringTimes = 0;

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

// A stereo WAV: `silent` s of silence, then `loud` s of a loud tone.
void makeSong(const fs::path& path, double silent, double loud, const std::string& title) {
    maker::Song song;
    song.channels = 2;
    song.frames = maker::frameAt(silent + loud);
    // Two interleaved values per frame. resize fills them with zeros, which already is the silent
    // part, so the loop below starts at the first loud frame.
    song.samples.resize(size_t(song.frames) * 2);
    for (int64_t f = maker::frameAt(silent); f < song.frames; ++f)
        song.samples[size_t(2 * f)] = song.samples[size_t(2 * f + 1)] = int16_t(
            std::lrint(0.5 * 32767 * std::sin(2 * std::numbers::pi * 440 * maker::secondsAt(f))));
    const maker::Clip clip(song, {0, song.frames}, 0, 0);
    // A fatal assertion only returns from this function. When it fails under SetUp, googletest
    // skips the test body.
    ASSERT_TRUE(
        maker::saveRingtone(clip, maker::Format::wav, title, path, maker::TakenName::refuse));
}

// A new fixture is built for each test, so no test sees another's files or view state. The song
// has its silence from 0 to 10 s and its tone from 10 to 50 s, and the selections below rely on
// that.
class Session : public testing::Test {
protected:
    void SetUp() override { makeSong(work_ / "song.wav", 10, 40, "Own Title"); }

    // Returns with loading only started, so tests run posted tasks until loaded() holds. The "out"
    // folder is not made here, and one test checks that it is still absent after a save that only
    // warns.
    std::unique_ptr<MakerSession> open(const fs::path& song, const std::string& name) {
        auto session = std::make_unique<MakerSession>(
            view_, [] { return LoadedCalls(&calls()); }, song, name, work_ / "out");
        session->start();
        return session;
    }

    const testsupport::TemporaryFolder temporary_;  // first: it outlives the sessions' work
    const fs::path work_ = temporary_.path();
    FakeView view_;
};

TEST_F(Session, ItDecodesSuggestsAndTheHintGoesWithTheUsersNextAction) {
    auto session = open(work_ / "song.wav", "song");
    ASSERT_TRUE(view_.runUntil([&] { return session->loaded(); }));
    EXPECT_EQ(view_.progress, 1.0);
    ASSERT_TRUE(view_.song);
    EXPECT_EQ(view_.suggestion.frames(), maker::kSuggestedFrames);
    // The tone starts at 10 s; half a second of slack lets the suggestion begin slightly before
    // it.
    EXPECT_GE(view_.suggestion.start, maker::frameAt(9.5));
    EXPECT_EQ(view_.note, Note::hint);
    EXPECT_NE(view_.status.find(utf8(u8"最响亮")), std::string::npos);
    session->userActed();
    EXPECT_EQ(view_.status, "");
    session->fail(utf8(u8"没有可以放音的设备"));
    EXPECT_EQ(view_.note, Note::failure);
    session->userActed();
    EXPECT_EQ(view_.status, "");
    EXPECT_NE(session->lengthText({0, maker::frameAt(45)}, maker::Format::m4r).find("40"),
              std::string::npos);
}

TEST_F(Session, OnlyTheLatestMeasureIsShownAndSilenceIsConfirmedBeforeItIsSaved) {
    auto session = open(work_ / "song.wav", "song");
    ASSERT_TRUE(view_.runUntil([&] { return session->loaded(); }));
    // Ten measures at once: none waits for another, and only the last is shown.
    for (int i = 0; i < 9; ++i)
        session->measure({maker::frameAt(12), maker::frameAt(40)}, maker::ClipSettings{});
    session->measure({maker::frameAt(1), maker::frameAt(8)}, maker::ClipSettings{});
    ASSERT_TRUE(view_.runUntil([&] { return view_.levels > 0; }));
    EXPECT_EQ(view_.level, utf8(u8"选区没有声音"));
    EXPECT_TRUE(session->silent());
    // runUntil stopped at the first level shown. This runs what else was posted by now, and the
    // count must stay at one.
    view_.runPosted();
    EXPECT_EQ(view_.levels, 1) << view_.level;
    // The first save only warns; the second saves.
    session->save({maker::frameAt(1), maker::frameAt(8)}, maker::ClipSettings{},
                  maker::Format::wav);
    // Checked without running any task: the warning is given inside save itself, and no work has
    // begun.
    EXPECT_FALSE(session->busy());
    EXPECT_NE(view_.status.find(utf8(u8"没有声音")), std::string::npos);
    EXPECT_FALSE(fs::exists(work_ / "out"));
    session->save({maker::frameAt(1), maker::frameAt(8)}, maker::ClipSettings{},
                  maker::Format::wav);
    EXPECT_TRUE(session->busy());
    ASSERT_TRUE(view_.runUntil([&] { return !session->busy(); }));
    EXPECT_EQ(view_.saved, work_ / "out" / "song.wav");
    // A loud selection is measured as loud, with the gain.
    session->measure({maker::frameAt(20), maker::frameAt(21)}, maker::ClipSettings{});
    // A result posted by a worker is shown only while tasks run, so it cannot be counted before
    // this line.
    const int before = view_.levels;
    ASSERT_TRUE(view_.runUntil([&] { return view_.levels > before; }));
    EXPECT_NE(view_.level.find("LUFS"), std::string::npos) << view_.level;
    EXPECT_NE(view_.level.find(utf8(u8"调整")), std::string::npos) << view_.level;
}

TEST_F(Session, TheRingPlaysTheSamplesThatAreSavedThreeTimesASecondApart) {
    auto session = open(work_ / "song.wav", "song");
    ASSERT_TRUE(view_.runUntil([&] { return session->loaded(); }));
    const maker::Selection selection{maker::frameAt(15), maker::frameAt(25)};
    maker::ClipSettings settings;
    // Set for WAV because the ring is compared with a WAV file below; both calls get the same
    // settings.
    settings.truePeakHeadroom = maker::truePeakHeadroomFor(maker::Format::wav);
    session->ring(selection, settings);
    EXPECT_TRUE(session->ringing());
    ASSERT_TRUE(view_.runUntil([&] { return view_.ring != nullptr; }));
    EXPECT_FALSE(session->ringing());
    EXPECT_EQ(view_.ringTimes, 3);
    EXPECT_EQ(view_.ringClip, selection.frames());
    EXPECT_EQ(view_.ringGap, maker::kSampleRate);
    // Three clips with two gaps between them, none after the last: 3 × 10 s + 2 × 1 s = 32 s of
    // frames, times two channels.
    ASSERT_EQ(view_.ring->size(), size_t((3 * selection.frames() + 2 * maker::kSampleRate) * 2));
    // Saved as WAV, the same selection is the ring's samples, fades and gain included.
    session->save(selection, settings, maker::Format::wav);
    ASSERT_TRUE(view_.runUntil([&] { return !session->busy(); }));
    // WAV keeps the samples exactly, so the file can be compared value by value.
    const auto saved = maker::decodeSong(view_.saved);
    ASSERT_TRUE(saved);
    const auto& ring = *view_.ring;
    // Counted in values, not frames. Copy number `time` starts at (clip + gap) × time, which is 0,
    // 11 and 22 s into the ring.
    const size_t clip = size_t(selection.frames() * 2), gap = size_t(maker::kSampleRate * 2);
    for (int time = 0; time < 3; ++time)
        EXPECT_TRUE(std::equal(saved->samples.begin(), saved->samples.end(),
                               ring.begin() + long((clip + gap) * size_t(time))))
            << time;
    EXPECT_TRUE(std::all_of(ring.begin() + long(clip), ring.begin() + long(clip + gap),
                            [](int16_t v) { return v == 0; }));
    EXPECT_FALSE(session->smoothLoopEnd(selection));  // a sine has no beats
}

TEST_F(Session, TheRingtoneTakesTheFilesOwnNameAndTheSongsOwnTitle) {
    // Spelled as UTF-8 bytes, so the expected file name does not depend on the source file's
    // encoding. It differs from the title, so the two cannot be mistaken for each other.
    const std::string name = "\xf0\x9f\x8e\xb5 \xed\x95\x9c\xea\xb5\xad\xc3\xa9";  // 🎵 한국é
    auto session = open(work_ / "song.wav", name);
    ASSERT_TRUE(view_.runUntil([&] { return session->loaded(); }));
    session->save(view_.suggestion, maker::ClipSettings{}, maker::Format::ogg);
    ASSERT_TRUE(view_.runUntil([&] { return !session->busy(); }));
    EXPECT_EQ(view_.saved, work_ / "out" / (name + ".ogg")) << view_.status;
    const auto back = maker::decodeSong(view_.saved);
    ASSERT_TRUE(back);
    // The title has passed from the WAV through the session into the Ogg file and back.
    EXPECT_EQ(back->title, "Own Title");
}

TEST_F(Session, WhatWorkersPostAfterTheSessionIsGoneIsDropped) {
    // Long enough that decoding should still be under way when the first progress is shown.
    makeSong(work_ / "long.wav", 0, 300, "");
    auto session = open(work_ / "long.wav", "long");
    ASSERT_TRUE(view_.runUntil([&] { return view_.progress > 0; }));
    session.reset();    // stops the decoder and waits for it
    view_.runPosted();  // progress posted before the stop: dropped, no session to reach
    EXPECT_FALSE(view_.song);
}

TEST(RingtoneFileName, KeepsTheFileSystemsCharactersAndReplacesWhatNoNameHolds) {
    // Each forbidden character, control character or invalid UTF-8 byte becomes one underscore, so
    // two bad bytes give two. Leading dots are dropped, and a name with nothing left becomes
    // "ringtone". The last case passes its length, 5 + 1 + 4 = 10, because the string would
    // otherwise end at the zero byte before the function saw it; the result is cut there.
    const struct {
        std::string name, file;
    } cases[] = {
        {"\xf0\x9f\x8e\xb5 \xed\x95\x9c\xea\xb5\xad\xc3\xa9",
         "\xf0\x9f\x8e\xb5 \xed\x95\x9c\xea\xb5\xad\xc3\xa9.m4r"},
        {utf8(u8"你是谁 / 我是谁"), utf8(u8"你是谁 _ 我是谁.m4r")},
        {"a:b*c?d\"e<f>g|h\\i", "a_b_c_d_e_f_g_h_i.m4r"},
        {"..hidden", "hidden.m4r"},
        {"bad\xff\xfe", "bad__.m4r"},
        {"line\nbreak\t", "line_break_.m4r"},
        {"", "ringtone.m4r"},
        {"...", "ringtone.m4r"},
        {std::string("title\0tail", 10), "title.m4r"},
    };
    for (const auto& c : cases) EXPECT_EQ(ringtoneFileName(c.name, ".m4r"), c.file) << c.name;
}

}  // namespace
}  // namespace ringtone_maker
