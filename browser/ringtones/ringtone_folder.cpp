#include "browser/ringtones/ringtone_folder.h"

#include "platform/files.h"
#include "platform/utf8.h"

#include <unicode/ucol.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace ringtones {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

int64_t nanoseconds(const struct stat& info) {
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

Text ascii(const std::string& text) { return Text::fromGbkBytes(text); }

Text minutesAndSeconds(int64_t ms) {
    const int64_t seconds = (std::max<int64_t>(ms, 0) + 500) / 1000;
    char out[32];
    std::snprintf(out, sizeof out, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return ascii(out);
}

Text percentText(const Row& row) {
    return row.progress ? ascii(" " + std::to_string(row.progress->percent()) + " %") : Text();
}

// Names compared as a Chinese reader expects them (pinyin for the Han
// characters), with ICU's collation; one collator a thread.
int compareNames(const std::string& a, const std::string& b) {
    struct Collator {
        UCollator* collator = nullptr;
        Collator() {
            UErrorCode status = U_ZERO_ERROR;
            collator = ucol_open("zh", &status);
            if (U_FAILURE(status)) collator = nullptr;
        }
        ~Collator() {
            if (collator != nullptr) ucol_close(collator);
        }
    };
    thread_local const Collator zh;
    if (zh.collator != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            ucol_strcollUTF8(zh.collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && result != UCOL_EQUAL) return result == UCOL_LESS ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// The order of durations: ringtones that play by their length, then the
// rest, rows still being read last.
int64_t durationOrder(const Row& row) {
    if (row.kind != RowKind::ringtone) return INT64_MAX - 2;
    if (!row.probe) return INT64_MAX;
    if (row.probe->durationMs >= 0) return row.probe->durationMs;
    return INT64_MAX - 1;
}

}  // namespace

fs::path RowPath::filename() const { return fs::path(bytes_).filename(); }

fs::path RowPath::parent_path() const { return fs::path(bytes_).parent_path(); }

fs::path Row::recordPath() const {
    return path.parent_path() / recordNameOf(path.filename().native());
}

bool Row::playable() const {
    if (kind != RowKind::ringtone || !nameIsUtf8) return false;
    if (!probe) return true;
    return probe->kind == AudioKind::audio || probe->kind == AudioKind::truncated;
}

Text durationCell(const Row& row) {
    switch (row.kind) {
        case RowKind::downloading:
            return "下载中"_gbk + percentText(row);
        case RowKind::unfinished:
            return "未完成"_gbk + percentText(row);
        case RowKind::ringtone:
            break;
    }
    if (!row.probe) return "…"_gbk;
    switch (row.probe->kind) {
        case AudioKind::audio:
            return minutesAndSeconds(row.probe->durationMs);
        case AudioKind::truncated:
            return "不完整 "_gbk + minutesAndSeconds(row.probe->durationMs);
        case AudioKind::unreadable:
            return "无法读取"_gbk;
        case AudioKind::empty:
        case AudioKind::webPage:
        case AudioKind::notAudio:
            break;
    }
    return "无法播放"_gbk;
}

Text sizeCell(const Row& row) {
    char out[32];
    if (row.size < 1024)
        std::snprintf(out, sizeof out, "%llu B", static_cast<unsigned long long>(row.size));
    else if (row.size < 1024 * 1024)
        std::snprintf(out, sizeof out, "%.1f KB", static_cast<double>(row.size) / 1024);
    else if (row.size < 1024ull * 1024 * 1024)
        std::snprintf(out, sizeof out, "%.1f MB", static_cast<double>(row.size) / (1024 * 1024));
    else
        std::snprintf(out, sizeof out, "%.1f GB",
                      static_cast<double>(row.size) / (1024.0 * 1024 * 1024));
    return ascii(out);
}

Text sourceCell(const Row& row) { return row.source == Source::made ? "制作"_gbk : "下载"_gbk; }

Text dateCell(const Row& row) {
    const auto seconds = static_cast<std::time_t>(row.modified / 1'000'000'000);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    char out[32];
    if (std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &local) == 0) return {};
    return ascii(out);
}

Text rowNote(const Row& row) {
    Text note;
    if (!row.nameIsUtf8) note = "文件名不是有效的 UTF-8 编码，请按 F2 重命名后再播放。"_gbk;
    switch (row.kind) {
        case RowKind::downloading:
            return row.progress ? "正在下载，已完成"_gbk + percentText(row) + "。"_gbk
                                : "正在下载。"_gbk;
        case RowKind::unfinished:
            return "下载没有完成，已停止"_gbk +
                   (row.progress ? "（已完成"_gbk + percentText(row) + "）"_gbk : Text()) +
                   "。再次下载此铃声即可继续。"_gbk;
        case RowKind::ringtone:
            break;
    }
    if (!row.probe) return note;
    switch (row.probe->kind) {
        case AudioKind::audio:
            break;
        case AudioKind::truncated:
            note += "文件不完整，只有开头的 "_gbk + minutesAndSeconds(row.probe->durationMs) +
                    " 可以播放。"_gbk;
            break;
        case AudioKind::empty:
            note += "空文件（0 字节），无法播放。"_gbk;
            break;
        case AudioKind::webPage:
            note += "这是一个网页或文本文件，不是音频，无法播放。"_gbk;
            break;
        case AudioKind::notAudio:
            note += "不是可以播放的音频文件。"_gbk;
            break;
        case AudioKind::unreadable:
            note += "无法读取此文件。"_gbk;
            break;
    }
    return note;
}

int compareRows(const Row& a, const Row& b, Column column) {
    switch (column) {
        case Column::name:
            break;
        case Column::duration: {
            const int64_t x = durationOrder(a), y = durationOrder(b);
            if (x != y) return x < y ? -1 : 1;
            break;
        }
        case Column::size:
            if (a.size != b.size) return a.size < b.size ? -1 : 1;
            break;
        case Column::date:
            if (a.modified != b.modified) return a.modified < b.modified ? -1 : 1;
            break;
        case Column::source:
            if (a.source != b.source) return a.source < b.source ? -1 : 1;
            break;
    }
    return compareNames(a.name, b.name);
}

void sortRows(std::vector<Row>& rows, Column column, bool ascending) {
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int order = compareRows(a, b, column);
        if (order != 0) return ascending ? order < 0 : order > 0;
        return a.path < b.path;
    });
}

namespace {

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

std::string safeRingtoneName(std::string_view utf8Name) {
    const std::string_view name = utf8Name.substr(0, utf8Name.find('\0'));
    std::string out;
    out.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        const platform::Utf8Sequence sequence = platform::utf8SequenceAt(name, at);
        if (sequence.length == 0) {
            out += '_';
            ++at;
            continue;
        }
        const char32_t c = sequence.character;
        if (c < 0x20 || std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos)
            out += '_';
        else
            out.append(name.substr(at, sequence.length));
        at += sequence.length;
    }
    return out;
}

Renamed renameRingtone(const fs::path& from, std::string_view utf8Name) {
    // The name ends at its first NUL, as every name handed to the system does.
    const std::string name = safeRingtoneName(utf8Name);
    if (name.empty()) return {RenameOutcome::emptyName, {}};
    if (name[0] == '.') return {RenameOutcome::hiddenName, {}};
    const fs::path to = from.parent_path() / name;
    if (to == from) return {RenameOutcome::unchanged, from};
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return {RenameOutcome::gone, {}};
    if (platform::renameWithoutReplacing(from, to)) return {RenameOutcome::renamed, to};
    switch (errno) {
        case EEXIST:
        case ENOTEMPTY:
            return {RenameOutcome::taken, {}};
        case ENAMETOOLONG:
            return {RenameOutcome::tooLong, {}};
        case ENOENT:
            return {RenameOutcome::gone, {}};
        default:
            return {RenameOutcome::failed, {}};
    }
}

Text renameMessage(RenameOutcome outcome) {
    switch (outcome) {
        case RenameOutcome::renamed:
        case RenameOutcome::unchanged:
            return {};
        case RenameOutcome::emptyName:
            return "名称不能为空。"_gbk;
        case RenameOutcome::hiddenName:
            return "名称不能以“.”开头。"_gbk;
        case RenameOutcome::taken:
            return "已有同名的文件，请换一个名称。"_gbk;
        case RenameOutcome::tooLong:
            return "名称太长，请换一个短一些的名称。"_gbk;
        case RenameOutcome::gone:
            return "此文件已不在文件夹中。"_gbk;
        case RenameOutcome::failed:
            break;
    }
    return "无法重命名：此文件夹不可写，或出现了错误。"_gbk;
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
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // Without the thread, scans are done on the caller's thread.
        }
    }
    ~Scanner() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    [[nodiscard]] bool running() const { return thread_.joinable(); }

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
    std::thread thread_;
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
