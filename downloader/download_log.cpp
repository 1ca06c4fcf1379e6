/*
 * Works out where the log lives from the environment and appends time-stamped lines to it. Each
 * write holds the mutex while it rotates, opens, appends and closes, so lines from several threads
 * do not mix and no file stays open between them.
 */
#include "downloader/download_log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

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

}  // namespace

std::filesystem::path downloadLogFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path folder;
    // An empty or relative value is treated like an unset one.
    if (state != nullptr && std::filesystem::path(state).is_absolute()) {
        folder = state;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "state";
    }
    return folder / "quorvel" / "download.log";
}

bool debugRequested() { return std::getenv("QUORVEL_DEBUG") != nullptr; }

void DownloadLog::write(std::string_view line) {
    const std::string text = timeNow() + " " + std::string(line) + "\n";
    std::lock_guard lock(mutex_);
    if (toStandardError_)
        std::fprintf(stderr, "Download: %.*s\n", static_cast<int>(line.size()), line.data());
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    const auto size = std::filesystem::file_size(file_, error);
    // A file that does not exist yet sets error and skips this, and an empty file is never
    // rotated, however long the line. With a limit of 1000, 950 bytes held and 60 to come make
    // 1010, so the file moves first. The rename replaces an earlier ".1", so one older file is
    // kept.
    if (!error && size > 0 && size + text.size() > rotateAt_) {
        std::filesystem::path older = file_;
        older += ".1";
        std::filesystem::rename(file_, older, error);
    }
    if (FILE* out = std::fopen(file_.c_str(), "ae")) {
        (void)std::fwrite(text.data(), 1, text.size(), out);
        (void)std::fclose(out);
    }
}

}  // namespace downloader
