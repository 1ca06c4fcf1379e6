// The real Download program with the real engine, copied into a folder of
// its own, fetching a song from the demo catalogue.
#include "catalogue.h"
#include "loopback_server.h"
#include "server.h"
#include "song_audio.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace {

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloadProgram : public ::testing::TestWithParam<const char*> {};

// The program folder can be copied anywhere and still runs, also where GBK
// cannot spell the folder's path.
INSTANTIATE_TEST_SUITE_P(Folders, DownloadProgram,
                         ::testing::Values("quorvel-download-", "quorvel 🎵 下载-"));

TEST_P(DownloadProgram, FetchesTheFileIntoTheDownloadFolderBesideIt) {
    const testsupport::TemporaryFolder temporary;  // first: it outlives the program
    demo::Catalogue catalogue;
    testsupport::LoopbackServer server([&](httplib::Server& s) { demo::addRoutes(s, catalogue); });

    const fs::path folder = temporary.folder(GetParam());
    fs::create_directories(folder / "data");
    for (const char* name : {"Download", "libXLDownload.so"})
        fs::copy_file(fs::path(PROGRAM_FOLDER) / name, folder / name);
    fs::copy_file(fs::path(PROGRAM_FOLDER) / "data" / "down_voice.wav",
                  folder / "data" / "down_voice.wav");

    const std::string program = (folder / "Download").string();
    const std::string name = "铃声 测试.wav";
    const std::string address = server.url("/ring/10001.wav");
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()),
                               const_cast<char*>(address.c_str()), nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);  // where its log goes
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // The file arrives whole after the two seconds of the start; the program
    // then waits for the user to close its message box.
    const fs::path target = folder / "铃声下载目录" / name;
    const std::string expected = demo::songAudio("10001");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline &&
           !(fs::exists(target) && fs::file_size(target) == expected.size()))
        std::this_thread::sleep_for(50ms);
    int status = 0;
    const bool stillRunning = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);

    EXPECT_TRUE(stillRunning) << "the completion message waits for the user";
    EXPECT_NE(contentOf(folder / "state" / "quorvel" / "download.log").find("fetches " + address),
              std::string::npos)
        << "the engine's lines reach Download's log";
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(contentOf(target), expected);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder / "铃声下载目录"))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{name}) << "no temporary file";
}

}  // namespace
