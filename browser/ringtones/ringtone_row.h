// A row of 我的铃声: a ringtone, a made ringtone or a download under way
// in the download folder, its cells as the list shows them, and the order
// of two rows by a column.
#pragma once

#include "browser/ringtones/download_record.h"
#include "browser/ringtones/duration_reader.h"
#include "platform/text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ringtones {

using platform::Text;

enum class RowKind {
    ringtone,
    downloading,  // a download holds the work file now
    unfinished,   // a work file that no download holds: stopped, to go on later
};

// Where a ringtone came from: fetched into the download folder, or made by
// the maker into its folder of made ringtones.
enum class Source { download, made };

// A row's path, kept as the system's bytes alone: a std::filesystem::path
// keeps each of its parts besides, several hundred bytes a row.
class RowPath {
public:
    RowPath() = default;
    RowPath(const std::filesystem::path& path) : bytes_(path.native()) {}  // NOLINT: by intent
    RowPath(std::string bytes) : bytes_(std::move(bytes)) {}               // NOLINT: by intent
    RowPath(const char* bytes) : bytes_(bytes) {}                          // NOLINT: by intent
    operator std::filesystem::path() const { return bytes_; }              // NOLINT: by intent

    [[nodiscard]] const std::string& native() const { return bytes_; }
    [[nodiscard]] const char* c_str() const { return bytes_.c_str(); }
    [[nodiscard]] bool empty() const { return bytes_.empty(); }
    [[nodiscard]] std::filesystem::path filename() const;
    [[nodiscard]] std::filesystem::path parent_path() const;

    friend bool operator==(const RowPath&, const RowPath&) = default;
    friend auto operator<=>(const RowPath&, const RowPath&) = default;
    friend bool operator==(const RowPath& a, const std::filesystem::path& b) {
        return a.bytes_ == b.native();
    }
    friend std::ostream& operator<<(std::ostream& out, const RowPath& path) {
        return out << path.bytes_;
    }

private:
    std::string bytes_;
};

struct Row {
    RowKind kind = RowKind::ringtone;
    Source source = Source::download;
    RowPath path;            // the ringtone, or the download's work file
    std::string name;        // the name the folder holds (a download: its target's)
    bool nameIsUtf8 = true;  // false: the system's bytes are not UTF-8
    bool writable = false;   // its folder can be written: renaming and trashing can work
    uint64_t size = 0;       // a download: the file's whole size where it is known
    int64_t modified = 0;    // nanoseconds since the epoch: the date fetched
    std::optional<DownloadProgress> progress;  // a download with a record
    std::optional<AudioProbe> probe;           // a ringtone whose duration has been read

    [[nodiscard]] FileKey key() const { return {path.native(), size, modified}; }
    // The record beside a download's work file.
    [[nodiscard]] std::filesystem::path recordPath() const;
    // Whether the window can hand the file to the system by its name.
    [[nodiscard]] bool playable() const;
};

// The table's columns, in the order the window shows them.
enum class Column { name, duration, size, date, source };
inline constexpr int kColumnCount = 5;

// The cells of a row. The duration cell holds what the row is when it is not
// a playable ringtone: "下载中 43 %", "无法播放", "…" while it is read.
[[nodiscard]] Text durationCell(const Row& row);
[[nodiscard]] Text sizeCell(const Row& row);
[[nodiscard]] Text dateCell(const Row& row);
// "下载" or "制作".
[[nodiscard]] Text sourceCell(const Row& row);
// A sentence that says what is wrong with the row, or what it is; empty for
// a ringtone that plays.
[[nodiscard]] Text rowNote(const Row& row);

// The order of two rows by a column, ascending: below 0 when a comes first,
// 0 when the column and the name are alike (the path decides then, always
// ascending, so that the order is stable).
[[nodiscard]] int compareRows(const Row& a, const Row& b, Column column);

// Rows by a column; ties go by name, then by path, so the order is stable.
void sortRows(std::vector<Row>& rows, Column column, bool ascending);

}  // namespace ringtones
