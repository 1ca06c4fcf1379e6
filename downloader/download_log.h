// Download's log: the engine's lines, each with its time, appended to
// $XDG_STATE_HOME/quorvel/download.log (~/.local/state when unset), which
// turns into download.log.1 once it holds a megabyte; and written to
// standard error too when QUORVEL_DEBUG is set. A log that cannot be
// written is let be: the download goes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace downloader {

// $XDG_STATE_HOME/quorvel/download.log, or ~/.local/state/quorvel/download.log
// when XDG_STATE_HOME is unset or not absolute.
[[nodiscard]] std::filesystem::path downloadLogFile();
// Whether QUORVEL_DEBUG is set.
[[nodiscard]] bool debugRequested();

class DownloadLog {
public:
    static constexpr uint64_t kRotateAt = 1u << 20;

    DownloadLog(std::filesystem::path file, bool toStandardError, uint64_t rotateAt = kRotateAt)
        : file_(std::move(file)), toStandardError_(toStandardError), rotateAt_(rotateAt) {}

    // One line; safe from any thread.
    void write(std::string_view line);

    // For the engine's XLSetLogSink: context is the DownloadLog.
    static void sink(const char* line, void* context) {
        static_cast<DownloadLog*>(context)->write(line);
    }

private:
    std::filesystem::path file_;
    bool toStandardError_;
    uint64_t rotateAt_;
    std::mutex mutex_;
};

}  // namespace downloader
