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
#include "browser/ringtones/ringtone_row.h"
#include "platform/text.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ringtones {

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
