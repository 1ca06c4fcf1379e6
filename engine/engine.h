// The download engine: tasks that fetch one address each into a file, on the
// engine's own thread (libcurl's multi interface, one for every task and
// connection). Callers only create, query and stop tasks; every answer comes
// at once from the task's state.
//
// A task over HTTP or HTTPS asks for the whole file as a range; when the
// server answers with the range and the file's size, the task opens more
// connections, each writing its own share of the bytes straight into the
// file, and a connection that is done takes half of the largest share still
// outstanding, asking from a little before it so that the bytes where two
// shares meet are compared. Every answer is checked against the first
// before a byte of it is written. A connection that is cut, times out or
// stalls is asked again from where it stopped. A task that does not finish keeps its hidden
// temporary file and a record beside it, from which a later task for the same
// target and address goes on. Nothing is under the target's name until the
// whole file is there, and a completed file never replaces another: when
// the name holds other bytes it takes a numbered one, "NAME (2).EXT".
#pragma once

#include "curl_support/curl_support.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

struct EngineOptions {
    // A transfer that moves nothing for the stall time fails, and is retried.
    curl_support::TransferLimits transfer{std::chrono::seconds(30), std::chrono::seconds(30), 1, 5};
    size_t maxTasks = 64;  // tasks not yet finished
    int connectionsPerTask = 8;
    // No share is split into pieces smaller than this.
    uint64_t minPiece = 1u << 20;
    // A share that fails is asked again this many times, after a wait that
    // starts at firstRetryWait and doubles each time; a Retry-After of the
    // server is honoured up to maxRetryAfter. An attempt that brought new
    // bytes starts the count afresh.
    int retries = 5;
    std::chrono::milliseconds firstRetryWait{1000};
    std::chrono::seconds maxRetryAfter{30};
    // How long the headers of an answer may take to arrive (for FTP: the
    // replies before the file's first byte); a connection past it is given
    // up and asked again.
    std::chrono::milliseconds headerTime{30000};
    // How long an FTP server has to answer each command.
    std::chrono::seconds serverResponseTime{10};
    // A task that has not completed this long after it began fails (and
    // keeps what can be resumed), however its connections fare.
    std::chrono::seconds taskTimeLimit{600};
    // How often a running task brings its resume record up to date.
    std::chrono::milliseconds recordInterval{5000};
    // The longest that ending the engine may take, whatever the servers do.
    std::chrono::milliseconds shutdownTime{1000};
    // A further connection asks from this many bytes before its share, so
    // that the bytes where two shares meet are fetched twice and compared.
    uint64_t seamBytes = 4096;
    // Told one line for each decision (every answer's verdict, a retry, a
    // split, a fallback, a resume, the cause of a failure), on the engine's
    // thread. None: nothing is told.
    std::function<void(std::string_view line)> log;
};

struct TaskInfo {
    int32_t status;
    uint64_t totalSize;
    uint64_t receivedSize;  // the bytes in the file, resumed ones included
};

class DownloadEngine {
public:
    explicit DownloadEngine(EngineOptions options = {});
    // Stops every task (each keeps what it has for a later one) and the
    // engine's thread, within the shutdown time.
    ~DownloadEngine();
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // Creates a task; returns a result code of the engine interface and, on
    // success, the new task's id, unique for the life of the process.
    // targetPath and address are UTF-8.
    [[nodiscard]] int32_t createTask(const std::string& targetPath, const std::string& address,
                                     int32_t& taskId);
    // xlSuccess and the task's state, or xlNoSuchTask.
    [[nodiscard]] int32_t query(int32_t taskId, TaskInfo& info) const;
    // xlSuccess and the path (UTF-8) the completed task's file is stored
    // under; xlInvalidArgument while it has not completed, or xlNoSuchTask.
    [[nodiscard]] int32_t storedPath(int32_t taskId, std::string& path) const;
    // Stops the task: once this returns, it writes nothing more and its status
    // is final. A task that has not completed leaves nothing under its target
    // name.
    void stop(int32_t taskId);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// The scheme check of task creation: http, https and ftp, in any case.
[[nodiscard]] bool isSupportedAddress(const std::string& address);
// The form check of task creation: no space or control byte anywhere, and
// an address libcurl reads, with a host.
[[nodiscard]] bool isWellFormedAddress(const std::string& address);

// The line with every control byte written as \xHH, so that a line of the
// log stays one line whatever a name or an answer holds.
[[nodiscard]] std::string escapedLine(std::string_view line);

}  // namespace engine
