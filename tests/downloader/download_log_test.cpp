// Download's log: where it goes, its rotation at its size, and standard
// error under QUORVEL_DEBUG.
#include "downloader/download_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloadLogTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("quorvel-log-" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(folder); }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(DownloadLogTest, TheFileFollowsXdgStateHomeOrTheHomeFolder) {
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const std::string state = savedState ? savedState : "";
    ::setenv("XDG_STATE_HOME", "/var/state-x", 1);
    EXPECT_EQ(downloader::downloadLogFile(), fs::path("/var/state-x/quorvel/download.log"));
    ::setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: as if unset
    const fs::path home = std::getenv("HOME");
    EXPECT_EQ(downloader::downloadLogFile(), home / ".local/state/quorvel/download.log");
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(downloader::downloadLogFile(), home / ".local/state/quorvel/download.log");
    if (savedState) ::setenv("XDG_STATE_HOME", state.c_str(), 1);
}

TEST_F(DownloadLogTest, LinesAreAppendedWithTheirTimeAndTheFileTurnsOverAtItsSize) {
    const fs::path file = folder / "quorvel" / "download.log";
    downloader::DownloadLog log(file, false, 200);
    log.write("task 1: fetches http://127.0.0.1/a");
    log.write("task 1: failed: status 404");
    const std::string first = contentOf(file);
    EXPECT_NE(first.find(" task 1: fetches http://127.0.0.1/a\n"), std::string::npos) << first;
    EXPECT_NE(first.find(" task 1: failed: status 404\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("task 1"), 20u) << "after \"YYYY-MM-DD HH:MM:SS \"";
    // Past 200 bytes the file turns into download.log.1, replacing an older one.
    for (int i = 0; i < 2; ++i) log.write("task 2: " + std::string(40, 'x'));
    const fs::path older = folder / "quorvel" / "download.log.1";
    ASSERT_TRUE(fs::exists(older));
    EXPECT_NE(contentOf(older).find("task 1: failed"), std::string::npos);
    EXPECT_LE(fs::file_size(file), 200u);
    EXPECT_EQ(contentOf(file).find("task 1"), std::string::npos);
    for (int i = 0; i < 8; ++i) log.write("task 3: " + std::string(40, 'y'));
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
    downloader::DownloadLog(file, false).write("task 5: quiet");
    downloader::DownloadLog(file, true).write("task 5: told");
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "Download: task 5: told\n");
    EXPECT_NE(contentOf(file).find("task 5: quiet"), std::string::npos);
    EXPECT_NE(contentOf(file).find("task 5: told"), std::string::npos);
}

TEST_F(DownloadLogTest, ALogThatCannotBeWrittenIsLetBe) {
    fs::create_directories(folder);
    std::ofstream(folder / "blocked") << "a file where the folder would be";
    downloader::DownloadLog log(folder / "blocked" / "download.log", false);
    log.write("task 6: goes nowhere");
    EXPECT_EQ(contentOf(folder / "blocked"), "a file where the folder would be");
}

}  // namespace
