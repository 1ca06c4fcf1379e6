/*
 * Turns the work_file module's names and records into this namespace's own types, and tells
 * whether a work file is locked now. Parsed text and files share one conversion, so an unusable
 * record gives no progress instead of zero. The lock check uses no record, only the file's
 * identity and the kernel's lock table.
 */
#include "browser/ringtones/download_record.h"

#include "work_file/work_file.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <utility>

namespace ringtones {
namespace {

std::optional<DownloadProgress> progressOf(const std::optional<work_file::Record>& record) {
    if (!record) return std::nullopt;
    return DownloadProgress{record->total, work_file::doneBytes(*record)};
}

}  // namespace

int DownloadProgress::percent() const {
    if (total == 0) return 0;
    // Widened to 128 bits because done * 100 can overflow 64; the division truncates, so 999 of
    // 1000 gives 99.
    return static_cast<int>(static_cast<unsigned __int128>(done) * 100 / total);
}

std::optional<WorkFile> workFileOf(std::string_view name) {
    std::optional<work_file::WorkFileName> work = work_file::workFileOf(name);
    if (!work) return std::nullopt;
    return WorkFile{std::move(work->target), work->fresh};
}

std::string recordNameOf(std::string_view workFileName) {
    return work_file::recordNameOf(workFileName);
}

std::optional<DownloadProgress> parseDownloadRecord(std::string_view text) {
    return progressOf(work_file::parseRecord(text));
}

std::optional<DownloadProgress> readDownloadRecord(const std::filesystem::path& path) {
    return progressOf(work_file::readRecord(path));
}

bool workFileInUse(const std::filesystem::path& workFile) {
    struct stat info {};
    if (::stat(workFile.c_str(), &info) != 0) return false;
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return true;
    // "1: FLOCK  ADVISORY  WRITE 2046 fe:00:5365881 0 EOF"; lines of waiters
    // hold "->" after the number and are the same lock.
    char line[256];
    bool held = false;
    while (!held && std::fgets(line, sizeof line, locks) != nullptr) {
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        char kind[16], mode[16], access[16];
        int pid = 0;
        // Device numbers are hexadecimal, the inode decimal: fe:00:5365881 is major 254, minor 0.
        // On a waiter's line "->" shifts the words, %d meets the access word and the line is
        // skipped; its holder has a line of its own.
        if (std::sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%llu", kind, mode, access, &pid, &major,
                        &minor, &inode) != 7)
            continue;
        // Inode numbers are unique only within one device, so all three must match.
        held = std::string_view(kind) == "FLOCK" && major == ::major(info.st_dev) &&
               minor == ::minor(info.st_dev) && inode == info.st_ino;
    }
    std::fclose(locks);
    return held;
}

}  // namespace ringtones
