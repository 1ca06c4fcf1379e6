// A download under way in the folder, as the download engine leaves it: the
// hidden work file ".NAME.xltd" beside the target NAME, and its record
// ".NAME.xltd.rec", read by the one definition of their format
// (work_file/work_file.h) for how large the file is and how much of it is in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ringtones {

struct DownloadProgress {
    uint64_t total = 0;  // the file's size
    uint64_t done = 0;   // the bytes in the work file, never more than total
    friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
    // 0 to 100, rounded down: 100 only once every byte is in.
    [[nodiscard]] int percent() const;
};

// What a download's work file stands for.
struct WorkFile {
    // The target's name; empty when the engine named the work file after a
    // hash of a name too long to take the additions.
    std::string target;
    // The engine's second work file for a target that another download
    // holds already (".NAME.xltdXXXXXX"): it has no record.
    bool extra = false;
};

// The work file that a name in the folder is, if it is one.
[[nodiscard]] std::optional<WorkFile> workFileOf(std::string_view name);

// The record's name for a work file's name.
[[nodiscard]] std::string recordNameOf(std::string_view workFileName);

// The total and the done bytes of a whole, well-formed record; none for any
// other text (torn, of another format, ranges outside the total).
[[nodiscard]] std::optional<DownloadProgress> parseDownloadRecord(std::string_view text);

// The record read from its file; none when it is missing, a link, not a
// plain file or not whole.
[[nodiscard]] std::optional<DownloadProgress> readDownloadRecord(const std::filesystem::path& path);

// Whether a download holds the work file now: the engine keeps an exclusive
// lock on it while it writes. Read from the system's table of locks, so that
// looking never takes the lock from a download that is starting. True when
// the table cannot be read.
[[nodiscard]] bool workFileInUse(const std::filesystem::path& workFile);

}  // namespace ringtones
