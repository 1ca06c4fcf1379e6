#include "log/download_log.h"

#include "storing/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace downloader {
namespace {

std::string timeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The log's file, when it is a regular file of the user's own: never through
// a link, and never waiting on whatever else is under the name (a FIFO
// without a reader would keep an open for writing waiting for good).
int openLogFile(const std::filesystem::path& file) {
    const int fd = ::open(
        file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::filesystem::path downloadLogFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path folder;
    if (state != nullptr && std::filesystem::path(state).is_absolute()) {
        folder = state;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "state";
    }
    return folder / "quorvel" / "download.log";
}

bool debugRequested() { return std::getenv("QUORVEL_DEBUG") != nullptr; }

std::string escapedLogLine(std::string_view line) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
            continue;
        }
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
    }
    return out;
}

DownloadLog::DownloadLog(std::filesystem::path file, bool toStandardError, uint64_t rotateAt,
                         size_t queueLines)
    : file_(std::move(file)),
      toStandardError_(toStandardError),
      rotateAt_(rotateAt),
      queue_(queueLines == 0 ? 1 : queueLines) {
    // Without a thread for the writer, lines are written on the caller's thread.
    (void)writer_.start("quorvel-log", [this](std::stop_token) { run(); });
}

DownloadLog::~DownloadLog() {
    queue_.close();
    writer_.join();
}

void DownloadLog::write(std::string_view line) {
    const std::string bare = escapedLogLine(line);
    Line entry{timeNow() + " " + bare + "\n", bare};
    if (!writer_.started()) {
        std::lock_guard lock(mutex_);
        writeOut({std::move(entry)}, 0);
        return;
    }
    // Counted under the log's lock with the push: a line refused by a full
    // queue is counted before the writer can take that queue.
    std::lock_guard lock(mutex_);
    ++accepted_;
    if (!queue_.push(std::move(entry))) ++dropped_;
}

bool DownloadLog::flush(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    const uint64_t target = accepted_;
    return settled_.wait_for(lock, within, [&] { return written_ >= target; });
}

// A line is dropped only while the queue is full, so a count of dropped
// lines always has a line behind it that wakes the writer, which takes the
// count with the lines.
void DownloadLog::run() {
    while (std::optional<Line> first = queue_.pop()) {
        std::deque<Line> batch;
        uint64_t dropped = 0;
        {
            std::lock_guard lock(mutex_);
            batch = queue_.takeAll();
            dropped = std::exchange(dropped_, 0);
        }
        batch.push_front(std::move(*first));
        const uint64_t taken = batch.size() + dropped;
        writeOut(batch, dropped);
        std::lock_guard lock(mutex_);
        written_ += taken;
        settled_.notify_all();
    }
}

// On the writer's thread (or the caller's, without one): the lines in their
// order, then how many were dropped before them, turning the file over at its
// size.
void DownloadLog::writeOut(const std::deque<Line>& lines, uint64_t dropped) {
    if (toStandardError_)
        for (const Line& line : lines) std::fprintf(stderr, "Download: %s\n", line.bare.c_str());
    std::deque<std::string> texts;
    for (const Line& line : lines) texts.push_back(line.stamped);
    if (dropped > 0)
        texts.push_back(timeNow() + " " + std::to_string(dropped) +
                        " lines of the log were dropped: they came faster than the file took "
                        "them\n");
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    int fd = openLogFile(file_);
    if (fd < 0) return;
    struct stat info {};
    uint64_t size = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    for (const std::string& text : texts) {
        if (size > 0 && size + text.size() > rotateAt_) {
            ::close(fd);
            std::filesystem::path older = file_;
            older += ".1";
            std::filesystem::rename(file_, older, error);
            fd = openLogFile(file_);
            if (fd < 0) return;
            size = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
        }
        if (!storing::writeAll(fd, text)) break;
        size += text.size();
    }
    ::close(fd);
}

}  // namespace downloader
