// What the engine's tests share: files of known bytes, a run on a small
// disk, and a wait for a task to end.
#pragma once

#include "engine/engine.h"
#include "engine/xldownload.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

inline std::string randomBytes(size_t n, unsigned seed = 42) {
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

inline std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files left in a folder, temporary ones included, in name order.
inline std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A test run again on a small disk: in a mount namespace of its own (made
// with unshare(1), so that nothing outside sees it), with a tmpfs of the size
// given mounted at a fresh folder. The outer run learns how the inner one
// ended; the inner one is given the folder.
struct SmallDisk {
    bool inner = false;
    std::filesystem::path folder;  // inner: the tmpfs
    bool unavailable = false;      // outer: no mount namespace can be made here
    int status = -1;               // outer: the inner run's exit status
};

inline SmallDisk onSmallDisk(const std::string& size) {
    static constexpr const char* kVariable = "QUORVEL_SMALL_DISK";
    SmallDisk disk;
    if (const char* folder = std::getenv(kVariable)) {
        disk.inner = true;
        disk.folder = folder;
        return disk;
    }
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 ||
        std::system("unshare -m true 2>/dev/null") != 0) {
        disk.unavailable = true;
        return disk;
    }
    const TemporaryFolder folder;  // outer: the mount point
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> words = {"unshare",
                                      "-m",
                                      "--propagation",
                                      "private",
                                      "sh",
                                      "-c",
                                      "mount -t tmpfs -o size=\"$2\" quorvel-test \"$1\" && "
                                      "exec env " +
                                          std::string(kVariable) + "=\"$1\" \"$3\" \"$4\"",
                                      "sh",
                                      folder.path().string(),
                                      size,
                                      self.string(),
                                      filter};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            disk.status = WEXITSTATUS(status);
    }
    return disk;
}

// Polls a task until it completes or fails; seen, when given, collects the
// statuses in the order they showed.
inline engine::TaskInfo waitForEnd(engine::DownloadEngine& e, int32_t id,
                                   std::chrono::seconds limit = std::chrono::seconds(30),
                                   std::vector<int32_t>* seen = nullptr) {
    engine::TaskInfo info{};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(e.query(id, info), xlSuccess);
        if (seen && (seen->empty() || seen->back() != info.status)) seen->push_back(info.status);
        if (info.status == xlTaskComplete || info.status == xlTaskFailed) return info;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the task did not end";
    return info;
}

}  // namespace testsupport
