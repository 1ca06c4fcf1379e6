// The download folder as the 我的铃声 window shows it: one row a ringtone
// (name, duration, size, date fetched, where it came from), the ringtones
// made from songs (in their own folder inside it) among them, and one row a
// download under way, newest first or sorted by any column. Scanned (a
// directory listing and a stat a file, then sorted) on a scanner thread of
// its own and taken into the rows on the caller's thread as the difference;
// the durations come from a DurationReader on its own thread and are taken
// into the rows on the caller's thread.
#pragma once

#include "browser/ringtones/download_record.h"
#include "browser/ringtones/duration_reader.h"
#include "platform/text.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct Row {
    RowKind kind = RowKind::ringtone;
    Source source = Source::download;
    std::filesystem::path path;  // the ringtone, or the download's work file
    std::string name;            // the name the folder holds (a download: its target's)
    bool nameIsUtf8 = true;      // false: the system's bytes are not UTF-8
    bool writable = false;       // its folder can be written: renaming and trashing can work
    uint64_t size = 0;           // a download: the file's whole size where it is known
    int64_t modified = 0;        // nanoseconds since the epoch: the date fetched
    std::optional<DownloadProgress> progress;  // a download with a record
    std::optional<AudioProbe> probe;           // a ringtone whose duration has been read

    [[nodiscard]] FileKey key() const { return {path, size, modified}; }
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

// Rows by a column; ties go by name, then by path, so the order is stable.
void sortRows(std::vector<Row>& rows, Column column, bool ascending);

struct FolderScan {
    bool exists = false;    // the folder is there and can be listed
    bool writable = false;  // renaming and trashing can work
    // Every entry was listed; false when the listing of the folder (or of
    // its made ringtones' folder) failed part-way or could not begin.
    bool complete = true;
    std::vector<Row> rows;  // unsorted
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
// at first, or (all) any row may have changed.
struct RowChange {
    enum class Kind { removed, inserted, all };
    Kind kind = Kind::all;
    size_t first = 0;
    size_t count = 0;
};

// Told of each step just before the rows change and just after.
struct RowObserver {
    std::function<void(const RowChange&)> before;
    std::function<void(const RowChange&)> after;
};

// A finished scan, sorted, with what the window needs to take it in at once.
struct SortedScan;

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
    // Asks the scanner's thread to read the folder (listing, sorting and
    // looking up the known durations there); scanReady says when it is done.
    // Asks made while one is under way are one more scan after it. Where no
    // thread could be had, the scan is done at once, and still taken in by
    // applyScan.
    void scanLater();
    // Takes the scan done since, if any, into the rows: the rows of files
    // gone or changed go, those of new or changed files come in, the others
    // stay (with their durations); the observer is told of each step. False
    // when no scan was waiting.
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

    void sortBy(Column column, bool ascending);
    [[nodiscard]] Column sortColumn() const { return column_; }
    [[nodiscard]] bool ascending() const { return ascending_; }

    // Takes the durations read since the last call into the rows; returns the
    // numbers of the rows that changed. When the rows are sorted by duration
    // they are sorted again (changed then lists every row).
    std::vector<size_t> takeDurations();

    // The row of a path, if the folder has one.
    [[nodiscard]] std::optional<size_t> find(const std::filesystem::path& path) const;

private:
    class Scanner;
    void apply(SortedScan scan, const RowObserver& observer);
    void reindex();

    std::filesystem::path folder_;
    std::filesystem::path madeFolder_;
    std::vector<Row> rows_;
    std::unordered_map<std::string, size_t> index_;  // a row's number by its path
    bool exists_ = false;
    bool writable_ = false;
    bool scanned_ = false;
    bool complete_ = true;
    Column column_ = Column::date;
    bool ascending_ = false;
    std::unique_ptr<DurationReader> reader_;
    // Declared after the reader, which it asks for known durations: it
    // stops first.
    std::unique_ptr<Scanner> scanner_;
};

}  // namespace ringtones
