// Download's log: where it goes, its rotation at its size, and standard
// error under QUORVEL_DEBUG.
#include "log/download_log.h"

#include "base/worker.h"
#include "temporary_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the log against real files in a temporary folder and judges it by what they hold
// afterwards. Lines pass through a queue on their way to the file, so the tests flush the log or
// let it go out of scope before they read. The fixture supplies the folder; the tests plant
// obstacles at the log's name, or write from several threads, and then look for lines that are
// lost, misplaced or split.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloadLogTest : public ::testing::Test {
protected:
    // A folder of the test's own, not made yet: the log makes what it needs.
    testsupport::TemporaryFolder temporary_;
    // Declared after temporary_ because members are initialised in that order and this path is
    // built from it.
    fs::path folder = temporary_.path() / "state";
};

TEST_F(DownloadLogTest, TheFileFollowsXdgStateHomeOrTheHomeFolder) {
    const char* savedState = std::getenv("XDG_STATE_HOME");
    // Copied before setenv, which may change or invalidate the text that getenv points to.
    const std::string state = savedState ? savedState : "";
    ::setenv("XDG_STATE_HOME", "/var/state-x", 1);
    EXPECT_EQ(downloader::downloadLogFile(), fs::path("/var/state-x/quorvel/download.log"));
    ::setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: as if unset
    const fs::path home = std::getenv("HOME");
    EXPECT_EQ(downloader::downloadLogFile(), home / ".local/state/quorvel/download.log");
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(downloader::downloadLogFile(), home / ".local/state/quorvel/download.log");
    // When the variable was not set at the start, the unsetenv above has already put things back.
    if (savedState) ::setenv("XDG_STATE_HOME", state.c_str(), 1);
}

TEST_F(DownloadLogTest, LinesAreAppendedWithTheirTimeAndTheFileTurnsOverAtItsSize) {
    const fs::path file = folder / "quorvel" / "download.log";
    // The limit of 200 bytes is small enough for a few lines to pass it.
    downloader::DownloadLog log(file, false, 200);
    log.write("task 1: fetches http://127.0.0.1/a");
    log.write("task 1: failed: status 404");
    ASSERT_TRUE(log.flush());
    const std::string first = contentOf(file);
    EXPECT_NE(first.find(" task 1: fetches http://127.0.0.1/a\n"), std::string::npos) << first;
    EXPECT_NE(first.find(" task 1: failed: status 404\n"), std::string::npos) << first;
    // The date takes 10 characters, the time 8, and a space follows each: 20 in all.
    EXPECT_EQ(first.find("task 1"), 20u) << "after \"YYYY-MM-DD HH:MM:SS \"";
    // Past 200 bytes the file turns into download.log.1, replacing an older one.
    for (int i = 0; i < 2; ++i) log.write("task 2: " + std::string(40, 'x'));
    // The two task 1 lines take 55 and 47 bytes with time and newline, and a task 2 line takes 69.
    // The first task 2 line brings the file to 171 bytes; the second would make it 240, past the
    // limit, so it belongs in the new file.
    ASSERT_TRUE(log.flush());
    const fs::path older = folder / "quorvel" / "download.log.1";
    ASSERT_TRUE(fs::exists(older));
    EXPECT_NE(contentOf(older).find("task 1: failed"), std::string::npos);
    EXPECT_LE(fs::file_size(file), 200u);
    EXPECT_EQ(contentOf(file).find("task 1"), std::string::npos);
    for (int i = 0; i < 8; ++i) log.write("task 3: " + std::string(40, 'y'));
    // Eight more lines of 69 bytes are 552 bytes, and only two fit in 200, so the file turns over
    // again and the older file that held task 1 is replaced.
    ASSERT_TRUE(log.flush());
    EXPECT_EQ(contentOf(older).find("task 1"), std::string::npos) << "one older file only";
    EXPECT_LE(fs::file_size(file), 200u);
}

TEST_F(DownloadLogTest, StandardErrorGetsTheLinesOnlyWhenDebugging) {
    const char* saved = std::getenv("QUORVEL_DEBUG");
    ::unsetenv("QUORVEL_DEBUG");
    EXPECT_FALSE(downloader::debugRequested());
    ::setenv("QUORVEL_DEBUG", "1", 1);
    EXPECT_TRUE(downloader::debugRequested());
    if (!saved) ::unsetenv("QUORVEL_DEBUG");

    const fs::path file = folder / "download.log";
    testing::internal::CaptureStderr();
    // Each log is a temporary, destroyed at the end of its statement, so its line is out before
    // the capture ends and the file is read.
    downloader::DownloadLog(file, false).write("task 5: quiet");
    downloader::DownloadLog(file, true).write("task 5: told");
    const std::string told = testing::internal::GetCapturedStderr();
    // Standard error gets the program's name in front of the line instead of the time.
    EXPECT_EQ(told, "Download: task 5: told\n");
    EXPECT_NE(contentOf(file).find("task 5: quiet"), std::string::npos);
    EXPECT_NE(contentOf(file).find("task 5: told"), std::string::npos);
}

TEST_F(DownloadLogTest, ALogThatCannotBeWrittenIsLetBe) {
    fs::create_directories(folder);
    std::ofstream(folder / "blocked") << "a file where the folder would be";
    // A regular file stands where a folder is needed, so the log's folder cannot be made.
    downloader::DownloadLog log(folder / "blocked" / "download.log", false);
    log.write("task 6: goes nowhere");
    // A true flush means that no line is still waiting, not that the lines reached a file.
    EXPECT_TRUE(log.flush());
    EXPECT_EQ(contentOf(folder / "blocked"), "a file where the folder would be");
}

// A FIFO at the log's name: writing a line never waits for a reader, and
// nothing goes into the FIFO, read or not.
TEST_F(DownloadLogTest, AFifoAtTheLogsNameNeverHoldsUpALine) {
    fs::create_directories(folder);
    const fs::path file = folder / "download.log";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    downloader::DownloadLog log(file, false);
    std::atomic<bool> written{false};
    base::Worker writer;
    ASSERT_TRUE(writer.start("fifo-writer", [&](std::stop_token) {
        log.write("task 7: fetches http://127.0.0.1/a");
        written = true;
    }));
    // Waits 2 seconds at most (400 times 5 ms).
    for (int i = 0; i < 400 && !written; ++i) std::this_thread::sleep_for(5ms);
    // A reader lets a writer that waits for one go; what reaches it is read.
    const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    // With O_NONBLOCK the open succeeds even with no writer at the other end, and the read below
    // cannot hang.
    ASSERT_GE(reader, 0);
    writer.join();
    EXPECT_TRUE(written) << "the line waited for a reader of the FIFO";
    log.write("task 7: failed: status 404");
    EXPECT_TRUE(log.flush(2000ms)) << "the log's writer waits on the FIFO";
    char buffer[256];
    // Gives 0 when no writer has the FIFO open, and -1 when one has but nothing was written; a
    // positive count would be lines of the log.
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "lines went into the FIFO";
    ::close(reader);
}

// What is not a regular file of the user's own at the log's name is left as
// it is, and the lines go nowhere: a link is never followed.
TEST_F(DownloadLogTest, OnlyARegularFileOfTheUsersOwnIsTakenAsTheLog) {
    fs::create_directories(folder / "elsewhere");
    const fs::path victim = folder / "elsewhere" / "notes.txt";
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*plant)(const fs::path& file, const fs::path& victim);
    } const cases[] = {
        {"a link to a file",
         [](const fs::path& file, const fs::path& to) { fs::create_symlink(to, file); }},
        {"a link to nowhere",
         [](const fs::path& file, const fs::path& to) {
             fs::create_symlink(to.parent_path() / "missing.txt", file);
         }},
        {"a folder", [](const fs::path& file, const fs::path&) { fs::create_directory(file); }},
        {"another user's file",
         [](const fs::path& file, const fs::path&) {
             std::ofstream(file) << "theirs\n";
             if (::geteuid() == 0) (void)::chown(file.c_str(), 65534, 65534);
         }},
    };
    for (const Case& c : cases) {
        // Only root can give a file away; for other users the planted file would be their own,
        // which the log may rightly use.
        if (std::string(c.what) == "another user's file" && ::geteuid() != 0) continue;
        // Written afresh for every case, so damage done in one does not show up in the next.
        std::ofstream(victim) << "the user's own notes\n";
        const fs::path file = folder / "download.log";
        // Clears what the last case planted, as create_symlink fails on a name already taken. A
        // link is removed itself, not what it points to.
        fs::remove_all(file);
        c.plant(file, victim);
        {
            downloader::DownloadLog log(file, false);
            log.write("task 8: fetches http://127.0.0.1/a");
            EXPECT_TRUE(log.flush()) << c.what;
        }
        EXPECT_EQ(contentOf(victim), "the user's own notes\n") << c.what;
        // Opening the link to nowhere for writing, if it were followed, would create this file.
        EXPECT_FALSE(fs::exists(folder / "elsewhere" / "missing.txt")) << c.what;
        // symlink_status looks at the name itself, so a link to a regular file does not count
        // here.
        if (fs::is_regular_file(fs::symlink_status(file))) {
            EXPECT_EQ(contentOf(file), "theirs\n") << c.what;
        }
    }
}

// Lines that come faster than the file takes them are dropped, never waited
// for, and counted: every line is in the file or in a count.
TEST_F(DownloadLogTest, LinesBeyondTheQueueAreDroppedAndCounted) {
    const fs::path file = folder / "download.log";
    constexpr int kThreads = 4, kLines = 5000;
    {
        // A limit of 1 GiB keeps the 20000 short lines in one file, where they can all be counted;
        // the last argument is the queue's length, one line.
        downloader::DownloadLog log(file, false, 1u << 30, 1);
        std::vector<base::Worker> threads(kThreads);
        for (int t = 0; t < kThreads; ++t)
            ASSERT_TRUE(threads[t].start("log-line-writer", [&log, t](std::stop_token) {
                for (int i = 0; i < kLines; ++i)
                    log.write("task " + std::to_string(t) + ": line " + std::to_string(i));
            }));
        // The threads use the log by reference, so they must end before it goes. The file is read
        // only after the log is destroyed, when the last lines and counts are in.
        for (auto& thread : threads) thread.join();
    }
    std::istringstream lines(contentOf(file));
    uint64_t kept = 0, dropped = 0;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_GE(line.size(), 20u) << line;
        const std::string rest = line.substr(20);
        // What follows the time is either a kept line or a count of dropped ones; stoull reads the
        // number at its start and stops at the first character that is no digit.
        if (rest.rfind("task ", 0) == 0)
            ++kept;
        else if (rest.find(" lines of the log were dropped") != std::string::npos)
            dropped += std::stoull(rest);
        else
            ADD_FAILURE() << line;
    }
    EXPECT_EQ(kept + dropped, static_cast<uint64_t>(kThreads * kLines));
    // Without a single drop the sum above would hold trivially and the counting would go untested.
    EXPECT_GT(dropped, 0u) << "a queue of one line kept up with four threads";
}

TEST_F(DownloadLogTest, ControlBytesAreEscapedSoThatALineStaysOne) {
    const fs::path file = folder / "download.log";
    {
        downloader::DownloadLog log(file, false);
        // The CR and LF would otherwise end the line and let the rest pass for an entry with a
        // time of its own.
        log.write("task 9: fetches http://h/a\r\n2026-01-01 00:00:00 task 9: forged\x01\x7f");
    }
    const std::string text = contentOf(file);
    // Compares all the text after the first time, so a second line would fail the test; the one
    // real newline is the log's own at the end.
    EXPECT_EQ(text.substr(20),
              "task 9: fetches http://h/a\\x0d\\x0a2026-01-01 00:00:00 task 9: "
              "forged\\x01\\x7f\n");
}

}  // namespace
