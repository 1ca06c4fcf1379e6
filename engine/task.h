// A task and its connections as the engine's thread keeps them: the state
// that queries report, the bytes in the file, the shares still to fetch.
#pragma once

#include "curl_support/curl_support.h"
#include "engine/answer.h"
#include "engine/byte_ranges.h"
#include "engine/connection_limit.h"
#include "engine/judge.h"
#include "engine/task_files.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

using Clock = std::chrono::steady_clock;

// Where a task stands, as queries see it. It only moves forward, by the
// transitions of TaskState's table (task.cpp); complete and failed are final.
enum class TaskState {
    arrived,      // created; the engine's thread has not taken it up yet
    connecting,   // asked, and waiting for a first answer
    connected,    // an answer's headers are in
    downloading,  // its bytes are being written
    complete,     // the file is under its name
    failed,       // stopped or failed, for good
};

[[nodiscard]] bool canMove(TaskState from, TaskState to);
[[nodiscard]] bool isFinal(TaskState state);
// The XLTaskStatus a query reports for the state.
[[nodiscard]] int32_t reportedStatus(TaskState state);

struct Task;

// One connection of a task, with the share of the file it fetches.
struct Connection {
    Task* task = nullptr;
    class Scheduler* scheduler = nullptr;
    curl_support::Easy easy;
    curl_support::HeaderList headers;
    Asked::Form form = Asked::Form::whole;
    bool ifRange = false;  // a resumed start, which the file must not have changed since
    uint64_t start = 0;    // the first byte asked for
    Share share;           // end kUnknown while the file's size is unknown
    Answer answer;
    bool accepted = false;  // the answer was judged: its bytes may be written
    bool atEnd = false;     // it has written the last byte of its share and is paused
    // Why it was ended before its transfer did, and the words for the log.
    std::optional<Ruling> ending;
    std::string why;
    std::chrono::seconds retryAfter{0};
    int attempt = 0;               // how often this share has been asked again
    uint64_t furthestAtOpen = 0;   // the task's furthest when the connection opened
    Clock::time_point headersDue;  // the headers of its answer must be in by then
    bool retrieving = false;       // FTP: the last command sent was a RETR
    bool quitting = false;         // FTP: the last command sent was a QUIT
    long ftpReply = 0;             // FTP: the code of the server's last reply, 0 before one
    // A piece of a file that its record says is whole, asked for again to
    // be compared with the work file's bytes.
    bool sample = false;

    // Ends the connection on its answer or its bytes, for the reason given.
    void end(Ruling ruling, std::string reason) {
        if (ending) return;
        ending = ruling;
        why = std::move(reason);
    }
};

// A share waiting for a connection: given back, or to be asked again.
struct Waiting {
    ByteRange range;
    int attempt = 0;
    Clock::time_point notBefore;
};

struct Task {
    int32_t id = 0;
    std::filesystem::path target;
    std::string address;
    bool ftp = false;
    TaskFiles files;
    std::string storedPath;  // where the completed file is, written before the state

    // Read by queries on other threads, without a lock.
    std::atomic<TaskState> state{TaskState::arrived};
    std::atomic<uint64_t> total{kUnknown};
    std::atomic<uint64_t> received{0};  // the size of done

    // The one way the state changes: true when it moved.
    bool moveTo(TaskState next);

    // Held while the file is written, and while the task closes: once
    // writesClosed is set, nothing more is written.
    std::mutex writing;
    bool writesClosed = false;

    // Set by the engine's thread, under the engine's lock, once the task's
    // connections and files are closed.
    bool finished = false;

    // The engine's thread's own.
    ByteRangeSet done;      // the bytes in the file
    uint64_t furthest = 0;  // the most bytes the file has held, restarts included
    std::string validator;
    bool splittable = false;  // its server serves ranges, and it may open more connections
    bool plain = false;       // fell back to one connection without ranges
    ConnectionLimit limit;
    int lies = 0;
    // A write failed for room on the disk, or the disk filled after an
    // answer was taken: nothing of the task is kept.
    bool noSpace = false;
    // An answer of this run found room for the file.
    bool roomFound = false;
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<Waiting> waiting;
    // The pieces still to compare before a file that its record says is
    // whole counts as finished.
    std::vector<ByteRange> samples;
    Clock::time_point begunAt{};
    Clock::time_point lastRecord{};

    void keep(ByteRange range);
    // Every byte is dropped, the file emptied and its record removed: the
    // file is fetched from its first byte again.
    void startOver();
    // Whether what it has can be kept for a later task: a record it may
    // keep, of a file with a known size and validator, fetched by ranges.
    [[nodiscard]] bool resumable() const;
    [[nodiscard]] ResumeRecord resumeRecord() const { return {address, total, validator, done}; }
    // What a connection asked for, with what the task knows now.
    [[nodiscard]] Asked asked(const Connection& c) const {
        return {c.form, c.start, c.share.end, c.ifRange, total, validator};
    }
};

}  // namespace engine
