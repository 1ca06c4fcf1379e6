// What the engine's tests share: files of known bytes, a fresh folder for
// each test, and a wait for a task to end.
#pragma once

#include "engine/engine.h"
#include "engine/xldownload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// An empty folder named after the running test and this process.
inline std::filesystem::path freshTestFolder(std::string_view prefix) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (std::string(prefix) + std::to_string(::getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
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
