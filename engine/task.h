// A task's transfer state, kept apart from the connections that fill it, so
// that one task can run several connections (ranges) at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef void CURL;

namespace engine {

struct Task;

// One connection: an easy handle that writes the bytes it receives into the
// task's file from its own offset on.
struct Connection {
    Task* task = nullptr;
    CURL* easy = nullptr;
    uint64_t offset = 0;   // where this connection's bytes go in the file
    uint64_t written = 0;  // bytes this connection has written
    bool failedWrite = false;
};

struct Task {
    int32_t id = 0;
    std::string targetPath;
    std::string temporaryPath;  // beside the target; renamed onto it when complete
    std::string address;
    int fd = -1;

    // Read by queries from any thread.
    std::atomic<int32_t> status{1};  // 1: waiting for the connection
    std::atomic<uint64_t> totalSize{0};
    std::atomic<uint64_t> receivedSize{0};

    bool finished = false;  // complete, failed or stopped
    std::vector<std::unique_ptr<Connection>> connections;
};

}  // namespace engine
