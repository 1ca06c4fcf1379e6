// The download engine: tasks that fetch one address each into a file, on the
// engine's own thread (libcurl's multi interface). Callers only create, query
// and stop tasks; every answer comes at once from the task's state.
#pragma once

#include "curl_support/curl_support.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

struct EngineOptions {
    // A transfer that moves nothing for the stall time fails instead of hanging.
    curl_support::TransferLimits transfer{std::chrono::seconds(30), std::chrono::seconds(30), 1, 5};
    size_t maxTasks = 64;  // tasks not yet finished
};

struct TaskInfo {
    int32_t status;
    uint64_t totalSize;
    uint64_t receivedSize;
};

class DownloadEngine {
public:
    explicit DownloadEngine(EngineOptions options = {});
    ~DownloadEngine();  // stops every task and the engine's thread
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // Creates a task; returns a result code of the engine interface and, on
    // success, the new task's id. targetPath and address are UTF-8.
    [[nodiscard]] int32_t createTask(const std::string& targetPath, const std::string& address,
                                     int32_t& taskId);
    // xlSuccess and the task's state, or xlNoSuchTask.
    [[nodiscard]] int32_t query(int32_t taskId, TaskInfo& info) const;
    // Stops the transfer; a task that has not completed leaves no file under
    // its target name.
    void stop(int32_t taskId);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The scheme check of task creation: http, https and ftp, in any case.
[[nodiscard]] bool isSupportedAddress(const std::string& address);

}  // namespace engine
