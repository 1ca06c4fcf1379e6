// The size of a process and all its descendants, from /proc, for the
// benchmarks that measure a program with its web-engine children.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace bench {

namespace fs = std::filesystem;

// The resident and the proportional size of a process and all its
// descendants, in KiB, and how many processes they are.
struct TreeSize {
    long residentKiB = 0;
    long proportionalKiB = 0;
    int processes = 0;
};

inline long fieldKiB(const fs::path& file, const char* name) {
    std::ifstream in(file);
    const size_t length = std::strlen(name);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, length, name) == 0) return std::stol(line.substr(length));
    return 0;
}

inline TreeSize sizeOfTree(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0) parents[std::stoi(name)] = std::stoi(line.substr(5));
    }
    TreeSize size;
    for (const auto& [pid, parent] : parents) {
        for (pid_t p = pid; p > 1; p = parents.count(p) ? parents[p] : 0) {
            if (p != root) continue;
            const fs::path folder = "/proc/" + std::to_string(pid);
            size.residentKiB += fieldKiB(folder / "status", "VmRSS:");
            size.proportionalKiB += fieldKiB(folder / "smaps_rollup", "Pss:");
            ++size.processes;
            break;
        }
    }
    return size;
}

// The largest sizes of the tree over a number of samples 100 ms apart.
inline TreeSize largestOver(pid_t root, int samples) {
    TreeSize largest;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const TreeSize now = sizeOfTree(root);
        largest.residentKiB = std::max(largest.residentKiB, now.residentKiB);
        largest.proportionalKiB = std::max(largest.proportionalKiB, now.proportionalKiB);
        largest.processes = std::max(largest.processes, now.processes);
    }
    return largest;
}

inline std::string describe(const TreeSize& size) {
    char text[160];
    std::snprintf(text, sizeof text, "%.1f MB resident, %.1f MB proportional, %d process%s",
                  size.residentKiB / 1024.0, size.proportionalKiB / 1024.0, size.processes,
                  size.processes == 1 ? "" : "es");
    return text;
}

}  // namespace bench
