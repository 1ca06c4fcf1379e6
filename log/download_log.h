// Download's log: the engine's lines, each with its time, appended to
// $XDG_STATE_HOME/quorvel/download.log (~/.local/state when unset), which
// turns into download.log.1 once it holds a megabyte; and written to
// standard error too when QUORVEL_DEBUG is set. A log that cannot be
// written is let be: the download goes on.
//
// Writing a line never waits for the file: lines go through a bounded queue
// to a writer thread of the log's own, and when the queue is full a line is
// dropped and counted, the count written once the queue drains. The writer
// takes only a regular file of the user's own under the log's name, opened
// without following a link and without blocking (a FIFO there is refused).
// Control bytes in a line are written as \xHH, so that every line stays one.
#pragma once

#include "base/bounded_queue.h"
#include "base/worker.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace downloader {

// $XDG_STATE_HOME/quorvel/download.log, or ~/.local/state/quorvel/download.log
// when XDG_STATE_HOME is unset or not absolute.
[[nodiscard]] std::filesystem::path downloadLogFile();
// Whether QUORVEL_DEBUG is set.
[[nodiscard]] bool debugRequested();

// The line with each control byte (below 0x20, and 0x7f) as \xHH.
[[nodiscard]] std::string escapedLogLine(std::string_view line);

class DownloadLog {
public:
    static constexpr uint64_t kRotateAt = 1u << 20;
    static constexpr size_t kQueueLines = 4096;

    DownloadLog(std::filesystem::path file, bool toStandardError, uint64_t rotateAt = kRotateAt,
                size_t queueLines = kQueueLines);
    // Writes out what is queued, then ends the writer.
    ~DownloadLog();
    DownloadLog(const DownloadLog&) = delete;
    DownloadLog& operator=(const DownloadLog&) = delete;

    // One line; safe from any thread, and never waits for the file.
    void write(std::string_view line);

    // Waits, at most within, until every line written before the call has
    // reached the file (or was found unwritable); true when all had.
    bool flush(std::chrono::milliseconds within = std::chrono::milliseconds(1000));

    // For the engine's XLSetLogSink: context is the DownloadLog.
    static void sink(const char* line, void* context) {
        static_cast<DownloadLog*>(context)->write(line);
    }

private:
    struct Line {
        std::string stamped;  // "time line\n", for the file
        std::string bare;     // the line, for standard error
    };
    void run();
    void writeOut(const std::deque<Line>& lines, uint64_t dropped);

    std::filesystem::path file_;
    bool toStandardError_;
    uint64_t rotateAt_;
    base::BoundedQueue<Line> queue_;  // closed when the log ends

    std::mutex mutex_;
    std::condition_variable settled_;  // the writer is through a batch
    uint64_t dropped_ = 0;             // since the writer last took the queue
    uint64_t accepted_ = 0;            // lines taken into the queue (or dropped), ever
    uint64_t written_ = 0;             // of those, the ones the writer is through with
    base::Worker writer_;
};

}  // namespace downloader
