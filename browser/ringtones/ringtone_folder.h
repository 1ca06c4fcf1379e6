// The download folder as the 我的铃声 window shows it: one row a ringtone
// (name, duration, size, date fetched, where it came from), the ringtones
// made from songs (in their own folder inside it) among them, and one row a
// download under way. The rows are kept by path, in the order of their
// paths' bytes, which never moves a row that stays; the window sorts them
// for the eye (compareRows). Scanned (a directory listing and a stat a
// file, put in the order of their paths) on a scanner thread of its own and
// taken into the rows on the caller's thread as the difference, a merge of
// the two orders; the durations come from a DurationReader on its own
// thread and are taken into the rows on the caller's thread.
#pragma once

#include "browser/ringtones/download_record.h"
#include "browser/ringtones/duration_reader.h"
#include "platform/text.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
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

struct FolderScan {
    bool exists = false;    // the folder is there and can be listed
    bool writable = false;  // renaming and trashing can work
    // Every entry was listed; false when the listing of the folder (or of
    // its made ringtones' folder) failed part-way or could not begin.
    bool complete = true;
    std::vector<Row> rows;  // in the order of their paths
};

// The folder's ringtones and downloads, and the ringtones of madeFolder
// (none when it is empty or missing). Hidden names other than the download
// folder's work files are left out; so are folders and anything else that
// is not a file.
[[nodiscard]] FolderScan scanFolder(const std::filesystem::path& folder,
                                    const std::filesystem::path& madeFolder = {});

enum class RenameOutcome {
    renamed,
    unchanged,   // the same name
    emptyName,   // nothing left after the rule
    hiddenName,  // a name that starts with "." would leave the list
    taken,       // a file holds the name already; it is left alone
    tooLong,
    gone,    // the file is not there any more
    failed,  // the folder cannot be written, or another error
};

struct Renamed {
    RenameOutcome outcome = RenameOutcome::failed;
    std::filesystem::path path;  // the new path when renamed
};

// The name up to its first NUL with every character that a ringtone's file
// name cannot hold (backslash, slash, colon, asterisk, question mark, double
// quote, less-than, greater-than, vertical bar, the control characters 0x01
// to 0x1F, and a byte that begins no well-formed UTF-8 character) replaced
// by "_"; every other character stays as it is.
[[nodiscard]] std::string safeRingtoneName(std::string_view utf8Name);

// Renames a ringtone within its folder to a name in the file system's own
// bytes (UTF-8), under the rule of safeRingtoneName; an existing file is
// never replaced.
[[nodiscard]] Renamed renameRingtone(const std::filesystem::path& from, std::string_view utf8Name);

// A sentence for an outcome other than renamed and unchanged.
[[nodiscard]] Text renameMessage(RenameOutcome outcome);

// One step of bringing the rows to a new scan of the folder, for a table
// over them: the rows [first, first + count) go, or count new rows come in
// at first, or the rows [first, first + count) stand for files changed in
// place, or (all) any row may have changed.
struct RowChange {
    enum class Kind { removed, inserted, changed, all };
    Kind kind = Kind::all;
    size_t first = 0;
    size_t count = 0;
};

// Told of each step just before the rows change and just after.
struct RowObserver {
    std::function<void(const RowChange&)> before;
    std::function<void(const RowChange&)> after;
};

class RingtoneFolder {
public:
    // durationsReady runs on the reader's thread: the caller posts a call of
    // takeDurations to its own thread from it; scanReady, on the scanner's
    // thread, the same for applyScan. madeFolder holds the made ringtones
    // (none when empty).
    RingtoneFolder(std::filesystem::path folder, std::function<void()> durationsReady,
                   DurationReader::Probe probe, std::filesystem::path madeFolder = {},
                   std::function<void()> scanReady = {});
    ~RingtoneFolder();
    RingtoneFolder(const RingtoneFolder&) = delete;
    RingtoneFolder& operator=(const RingtoneFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] const std::filesystem::path& madeFolder() const { return madeFolder_; }

    // Reads the folder again now, on the caller's thread, and takes it in
    // as applyScan does.
    void rescan(const RowObserver& observer = {});
    // Asks the scanner's thread to read the folder (listing, and putting
    // the rows in the order of their paths); scanReady says when it is done.
    // Asks made while one is under way are one more scan after it. Where no
    // thread could be had, the scan is done at once, and still taken in by
    // applyScan.
    void scanLater();
    // Takes the scan done since, if any, into the rows: the rows of files
    // gone go, those of new files come in, those of changed files change in
    // place, the others stay (with their durations); the observer is told
    // of each step. False when no scan was waiting.
    bool applyScan(const RowObserver& observer = {});
    // Takes the row of a file known to be gone (trashed) out at once, before
    // the next scan finds it gone.
    void forget(const std::filesystem::path& path, const RowObserver& observer = {});
    // Whether a scan has been taken in yet.
    [[nodiscard]] bool scanned() const { return scanned_; }
    // Whether the last scan listed the folder whole. A scan that did not
    // keeps the rows it did not see: only what it saw is taken in.
    [[nodiscard]] bool complete() const { return complete_; }

    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
    [[nodiscard]] bool exists() const { return exists_; }
    [[nodiscard]] bool writable() const { return writable_; }

    // The order in which the durations of a scan are read: order gives the
    // rows' numbers as the list shows them, the first read first; without
    // it (or when only a few are to be read) they are read by path. Called on the caller's thread
    // as a scan is taken in, after the observer was told of every step.
    void setReadOrder(std::function<std::vector<size_t>()> order) { readOrder_ = std::move(order); }

    // Takes the durations read since the last call into the rows; returns the
    // numbers of the rows that changed, in their order.
    std::vector<size_t> takeDurations();

    // The row of a path, if the folder has one.
    [[nodiscard]] std::optional<size_t> find(const std::filesystem::path& path) const {
        return findBytes(path.native());
    }
    // The same by the path's bytes.
    [[nodiscard]] std::optional<size_t> findBytes(std::string_view path) const;

private:
    class Scanner;
    void apply(FolderScan scan, const RowObserver& observer);
    void requestDurations();

    std::filesystem::path folder_;
    std::filesystem::path madeFolder_;
    std::vector<Row> rows_;  // in the order of their paths
    std::function<std::vector<size_t>()> readOrder_;
    bool exists_ = false;
    bool writable_ = false;
    bool scanned_ = false;
    bool complete_ = true;
    std::unique_ptr<DurationReader> reader_;
    std::unique_ptr<Scanner> scanner_;
};

}  // namespace ringtones
