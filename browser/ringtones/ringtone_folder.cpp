#include "browser/ringtones/ringtone_folder.h"

#include "base/worker.h"
#include "platform/files.h"
#include "platform/utf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

namespace ringtones {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

int64_t nanoseconds(const struct stat& info) {
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// The rows of one folder into the scan; false when it cannot be listed. Only
// the download folder holds downloads under way; in the folder of made
// ringtones every hidden name is left out (the maker writes its file hidden
// and renames it when done).
bool scanOne(const fs::path& folder, Source source, FolderScan& scan, bool& writable) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return false;
    writable = ::access(folder.c_str(), W_OK | X_OK) == 0;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        const std::string name = path.filename().native();
        Row row;
        row.source = source;
        row.path = path;
        row.name = name;
        row.writable = writable;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        row.size = static_cast<uint64_t>(info.st_size);
        row.modified = nanoseconds(info);
        if (name.starts_with(".")) {
            if (source != Source::download) continue;
            const std::optional<WorkFile> work = workFileOf(name);
            if (!work) continue;
            // A name too long for the engine's additions is not in its work
            // file's name: the row says what it is instead.
            row.name = work->target.empty()
                           ? platform::systemName("（名称很长的铃声）"_gbk).native()
                           : work->target;
            if (!work->extra) row.progress = readDownloadRecord(row.recordPath());
            if (row.progress) row.size = row.progress->total;
            row.kind = workFileInUse(path) ? RowKind::downloading : RowKind::unfinished;
        }
        row.nameIsUtf8 = platform::isUtf8(row.name);
        scan.rows.push_back(std::move(row));
    }
    // An increment that fails ends the iteration with the error set: the
    // rest of the folder is unknown, not empty.
    if (error) scan.complete = false;
    return true;
}

}  // namespace

FolderScan scanFolder(const fs::path& folder, const fs::path& madeFolder) {
    FolderScan scan;
    scan.exists = scanOne(folder, Source::download, scan, scan.writable);
    bool madeWritable = false;
    if (scan.exists && !madeFolder.empty() &&
        !scanOne(madeFolder, Source::made, scan, madeWritable)) {
        // Missing, it has no ringtones; there but unreadable, they are unknown.
        std::error_code error;
        if (fs::exists(madeFolder, error) || error) scan.complete = false;
    }
    if (!scan.exists) scan.complete = true;  // nothing there to be left unseen
    std::sort(scan.rows.begin(), scan.rows.end(),
              [](const Row& a, const Row& b) { return a.path < b.path; });
    return scan;
}

namespace {

// Whether a row of the same path stands as it was: unchanged, shown the same.
bool sameRow(const Row& a, const Row& b) {
    return a.kind == b.kind && a.source == b.source && a.size == b.size &&
           a.modified == b.modified && a.name == b.name && a.nameIsUtf8 == b.nameIsUtf8 &&
           a.writable == b.writable && a.progress == b.progress;
}

// More steps than this are taken in as a change of all.
constexpr size_t kMostSteps = 64;

// A step of the merge: where it stands in the rows as they are when it is
// taken, and, for new and changed rows, where they are in the scan.
struct MergeStep {
    RowChange::Kind kind;
    size_t first;
    size_t count;
    size_t fromScan;
};

// The steps that bring rows to the scan, both in the order of their paths:
// one run of rows gone, come or changed a step. Rows the scan did not see
// stay when it is not complete.
std::vector<MergeStep> mergeSteps(const std::vector<Row>& rows, const std::vector<Row>& fresh,
                                  bool complete) {
    std::vector<MergeStep> steps;
    auto add = [&](RowChange::Kind kind, size_t at, size_t fromScan) {
        if (!steps.empty()) {
            MergeStep& last = steps.back();
            const bool following =
                kind == RowChange::Kind::removed
                    ? last.first == at
                    : last.first + last.count == at && last.fromScan + last.count == fromScan;
            if (last.kind == kind && following) {
                ++last.count;
                return;
            }
        }
        steps.push_back({kind, at, 1, fromScan});
    };
    size_t at = 0;  // in the rows as the steps so far leave them
    size_t i = 0, j = 0;
    while (i < rows.size() || j < fresh.size()) {
        if (j == fresh.size() || (i < rows.size() && rows[i].path < fresh[j].path)) {
            if (complete) {
                add(RowChange::Kind::removed, at, 0);
            } else {
                ++at;
            }
            ++i;
        } else if (i == rows.size() || fresh[j].path < rows[i].path) {
            add(RowChange::Kind::inserted, at++, j++);
        } else {
            if (!sameRow(rows[i], fresh[j])) add(RowChange::Kind::changed, at, j);
            ++at, ++i, ++j;
        }
    }
    return steps;
}

}  // namespace

// Scans on a thread of its own, one scan at a time, the latest ask last.
class RingtoneFolder::Scanner {
public:
    Scanner(const RingtoneFolder& folder, std::function<void()> ready)
        : folder_(folder.folder_), made_(folder.madeFolder_), ready_(std::move(ready)) {
        // Without the thread, scans are done on the caller's thread.
        (void)thread_.start("quorvel-scan", [this](std::stop_token) { run(); });
    }
    ~Scanner() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    [[nodiscard]] bool running() const { return thread_.started(); }

    void ask() {
        if (!running()) {
            // No thread could be had: the scan is done here, and taken in
            // as the scanner's would be.
            FolderScan scan = scanFolder(folder_, made_);
            {
                std::lock_guard lock(mutex_);
                done_ = std::move(scan);
            }
            if (ready_) ready_();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            asked_ = true;
        }
        wake_.notify_all();
    }
    std::optional<FolderScan> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(done_, std::nullopt);
    }
    // What is left of a scan taken in is let go here, not on the caller's
    // thread.
    void discard(std::vector<Row>&& left) {
        {
            std::lock_guard lock(mutex_);
            leftovers_.push_back(std::move(left));
        }
        wake_.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || asked_ || !leftovers_.empty(); });
            if (stopping_) return;
            if (!leftovers_.empty()) {
                std::vector<std::vector<Row>> left = std::move(leftovers_);
                leftovers_.clear();
                lock.unlock();
                left.clear();
                lock.lock();
                continue;
            }
            asked_ = false;
            lock.unlock();
            FolderScan scan = scanFolder(folder_, made_);
            lock.lock();
            if (stopping_) return;
            // A scan not taken yet gives way to the newer one; the old one
            // goes here, not on the caller's thread.
            std::optional<FolderScan> older = std::exchange(done_, std::move(scan));
            lock.unlock();
            older.reset();
            if (ready_) ready_();
            lock.lock();
        }
    }

    const fs::path folder_;
    const fs::path made_;
    const std::function<void()> ready_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false;
    bool stopping_ = false;
    std::optional<FolderScan> done_;
    std::vector<std::vector<Row>> leftovers_;
    base::Worker thread_;
};

RingtoneFolder::RingtoneFolder(fs::path folder, std::function<void()> durationsReady,
                               DurationReader::Probe probe, fs::path madeFolder,
                               std::function<void()> scanReady)
    : folder_(std::move(folder)),
      madeFolder_(std::move(madeFolder)),
      reader_(std::make_unique<DurationReader>(std::move(durationsReady), std::move(probe))) {
    if (scanReady) scanner_ = std::make_unique<Scanner>(*this, std::move(scanReady));
}

RingtoneFolder::~RingtoneFolder() = default;

void RingtoneFolder::rescan(const RowObserver& observer) {
    apply(scanFolder(folder_, madeFolder_), observer);
}

void RingtoneFolder::scanLater() {
    if (scanner_) scanner_->ask();
}

bool RingtoneFolder::applyScan(const RowObserver& observer) {
    if (!scanner_) return false;
    std::optional<FolderScan> scan = scanner_->take();
    if (!scan) return false;
    apply(std::move(*scan), observer);
    return true;
}

void RingtoneFolder::apply(FolderScan scan, const RowObserver& observer) {
    auto step = [&](RowChange::Kind kind, size_t first, size_t count, auto&& change) {
        const RowChange what{kind, first, count};
        if (observer.before) observer.before(what);
        change();
        if (observer.after) observer.after(what);
    };
    exists_ = scan.exists;
    writable_ = scan.writable;
    scanned_ = true;
    complete_ = scan.complete;
    std::vector<Row>& fresh = scan.rows;
    const std::vector<MergeStep> steps = mergeSteps(rows_, fresh, complete_);
    if (steps.size() > kMostSteps) {
        // Many runs: the rows are made anew, those that stay kept as they
        // are (with their durations), those the scan did not see too.
        std::vector<Row> merged;
        merged.reserve(fresh.size());
        size_t i = 0, j = 0;
        while (i < rows_.size() || j < fresh.size()) {
            if (j == fresh.size() || (i < rows_.size() && rows_[i].path < fresh[j].path)) {
                if (!complete_) merged.push_back(std::move(rows_[i]));
                ++i;
            } else if (i == rows_.size() || fresh[j].path < rows_[i].path) {
                merged.push_back(std::move(fresh[j++]));
            } else {
                merged.push_back(sameRow(rows_[i], fresh[j]) ? std::move(rows_[i])
                                                             : std::move(fresh[j]));
                ++i, ++j;
            }
        }
        step(RowChange::Kind::all, 0, merged.size(), [&] { std::swap(rows_, merged); });
        fresh = std::move(merged);
    } else {
        for (const MergeStep& s : steps) {
            const auto first = static_cast<std::ptrdiff_t>(s.first);
            const auto count = static_cast<std::ptrdiff_t>(s.count);
            const auto from = fresh.begin() + static_cast<std::ptrdiff_t>(s.fromScan);
            switch (s.kind) {
                case RowChange::Kind::removed:
                    step(s.kind, s.first, s.count, [&] {
                        rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
                    });
                    break;
                case RowChange::Kind::inserted:
                    step(s.kind, s.first, s.count, [&] {
                        rows_.insert(rows_.begin() + first, std::make_move_iterator(from),
                                     std::make_move_iterator(from + count));
                    });
                    break;
                case RowChange::Kind::changed:
                    step(s.kind, s.first, s.count, [&] {
                        for (std::ptrdiff_t k = 0; k < count; ++k) {
                            Row& row = rows_[static_cast<size_t>(first + k)];
                            Row& now = *(from + k);
                            // The same bytes keep the duration read of them.
                            if (row.key() == now.key() && !now.probe) now.probe = row.probe;
                            row = std::move(now);
                        }
                    });
                    break;
                case RowChange::Kind::all:
                    break;
            }
        }
    }
    requestDurations();
    if (scanner_ && scanner_->running()) scanner_->discard(std::move(fresh));
}

void RingtoneFolder::requestDurations() {
    std::vector<FileKey> unread;
    auto add = [&](const Row& row) {
        if (row.kind == RowKind::ringtone && !row.probe) unread.push_back(row.key());
    };
    for (const Row& row : rows_) add(row);
    // A few are read at once whatever their order; many, the rows shown
    // first (asking the list's order costs a walk of every row).
    constexpr size_t kFewUnread = 64;
    if (readOrder_ && unread.size() > kFewUnread) {
        unread.clear();
        for (const size_t row : readOrder_())
            if (row < rows_.size()) add(rows_[row]);
    }
    reader_->request(std::move(unread));
}

void RingtoneFolder::forget(const fs::path& path, const RowObserver& observer) {
    const std::optional<size_t> row = find(path);
    if (!row) return;
    const RowChange change{RowChange::Kind::removed, *row, 1};
    if (observer.before) observer.before(change);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*row));
    if (observer.after) observer.after(change);
}

std::vector<size_t> RingtoneFolder::takeDurations() {
    const auto read = reader_->take();
    if (read.empty()) return {};
    std::vector<size_t> changed;
    for (const auto& [key, probe] : read) {
        const std::optional<size_t> found = findBytes(key.path);
        if (!found) continue;
        Row& row = rows_[*found];
        if (row.kind != RowKind::ringtone || row.key() != key || row.probe == probe) continue;
        row.probe = probe;
        changed.push_back(*found);
    }
    std::sort(changed.begin(), changed.end());
    return changed;
}

std::optional<size_t> RingtoneFolder::findBytes(std::string_view path) const {
    const auto found = std::lower_bound(
        rows_.begin(), rows_.end(), path,
        [](const Row& row, std::string_view bytes) { return row.path.native() < bytes; });
    if (found == rows_.end() || found->path.native() != path) return std::nullopt;
    return static_cast<size_t>(found - rows_.begin());
}

}  // namespace ringtones
