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
            return (row.probe->approximate ? "约 "_gbk : Text()) +
                   minutesAndSeconds(row.probe->durationMs);
        case AudioKind::truncated:
            return "不完整 "_gbk + minutesAndSeconds(row.probe->durationMs);
        case AudioKind::unreadable:
            return "无法读取"_gbk;
        case AudioKind::empty:
        case AudioKind::webPage:
        case AudioKind::notAudio:
        case AudioKind::noSound:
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
        case AudioKind::noSound:
            note += "这个文件里没有声音。"_gbk;
            break;
        case AudioKind::unreadable:
            note += "无法读取此文件。"_gbk;
            break;
    }
    return note;
}

void sortRows(std::vector<Row>& rows, Column column, bool ascending) {
    auto compare = [column](const Row& a, const Row& b) -> int {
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
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int order = compare(a, b);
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
        if (error) break;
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
    return true;
}

}  // namespace

FolderScan scanFolder(const fs::path& folder, const fs::path& madeFolder) {
    FolderScan scan;
    scan.exists = scanOne(folder, Source::download, scan, scan.writable);
    bool madeWritable = false;
    if (scan.exists && !madeFolder.empty())
        (void)scanOne(madeFolder, Source::made, scan, madeWritable);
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

struct SortedScan {
    FolderScan scan;                                // its rows sorted
    std::unordered_map<std::string, size_t> index;  // a row's number by its path
    std::vector<FileKey> unread;                    // the ringtones whose duration is not known
    Column column = Column::date;
    bool ascending = false;
};

namespace {

// The scan, sorted, with the durations the reader knows already: the work
// of a rescan but for taking it in, done on any thread.
SortedScan sortedScan(const fs::path& folder, const fs::path& madeFolder, Column column,
                      bool ascending, const DurationReader& reader) {
    SortedScan sorted;
    sorted.scan = scanFolder(folder, madeFolder);
    sorted.column = column;
    sorted.ascending = ascending;
    std::vector<Row>& rows = sorted.scan.rows;
    for (Row& row : rows) {
        if (row.kind != RowKind::ringtone) continue;
        row.probe = reader.cached(row.key());
    }
    sortRows(rows, column, ascending);
    sorted.index.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        sorted.index.emplace(rows[i].path.native(), i);
        if (rows[i].kind == RowKind::ringtone && !rows[i].probe)
            sorted.unread.push_back(rows[i].key());
    }
    return sorted;
}

// Whether a row of the same path stands as it was: unchanged, shown the same.
bool sameRow(const Row& a, const Row& b) {
    return a.kind == b.kind && a.source == b.source && a.size == b.size &&
           a.modified == b.modified && a.name == b.name && a.nameIsUtf8 == b.nameIsUtf8 &&
           a.writable == b.writable && a.progress == b.progress;
}

// More separate runs of rows than this are taken in as a change of all.
constexpr size_t kMostRuns = 64;

}  // namespace

// Scans on a thread of its own, one scan at a time, the latest ask last.
class RingtoneFolder::Scanner {
public:
    Scanner(const RingtoneFolder& folder, std::function<void()> ready)
        : folder_(folder.folder_),
          made_(folder.madeFolder_),
          reader_(*folder.reader_),
          ready_(std::move(ready)) {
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

    void ask(Column column, bool ascending) {
        if (!running()) {
            // No thread could be had: the scan is done here, and taken in
            // as the scanner's would be.
            SortedScan scan = sortedScan(folder_, made_, column, ascending, reader_);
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
            column_ = column;
            ascending_ = ascending;
        }
        wake_.notify_all();
    }
    std::optional<SortedScan> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(done_, std::nullopt);
    }
    // What is left of a scan taken in (rows, an index) is let go here, not
    // on the caller's thread.
    void discard(SortedScan&& left) {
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
                std::vector<SortedScan> left = std::move(leftovers_);
                leftovers_.clear();
                lock.unlock();
                left.clear();
                lock.lock();
                continue;
            }
            asked_ = false;
            const Column column = column_;
            const bool ascending = ascending_;
            lock.unlock();
            SortedScan scan = sortedScan(folder_, made_, column, ascending, reader_);
            lock.lock();
            if (stopping_) return;
            // A scan not taken yet gives way to the newer one; the old one
            // goes here, not on the caller's thread.
            std::optional<SortedScan> older = std::exchange(done_, std::move(scan));
            lock.unlock();
            older.reset();
            if (ready_) ready_();
            lock.lock();
        }
    }

    const fs::path folder_;
    const fs::path made_;
    const DurationReader& reader_;
    const std::function<void()> ready_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false;
    bool stopping_ = false;
    Column column_ = Column::date;
    bool ascending_ = false;
    std::optional<SortedScan> done_;
    std::vector<SortedScan> leftovers_;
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
    apply(sortedScan(folder_, madeFolder_, column_, ascending_, *reader_), observer);
}

void RingtoneFolder::scanLater() {
    if (scanner_) scanner_->ask(column_, ascending_);
}

bool RingtoneFolder::applyScan(const RowObserver& observer) {
    if (!scanner_) return false;
    std::optional<SortedScan> scan = scanner_->take();
    if (!scan) return false;
    apply(std::move(*scan), observer);
    return true;
}

void RingtoneFolder::apply(SortedScan sorted, const RowObserver& observer) {
    auto step = [&](RowChange::Kind kind, size_t first, size_t count,
                    const std::function<void()>& change) {
        const RowChange what{kind, first, count};
        if (observer.before) observer.before(what);
        change();
        if (observer.after) observer.after(what);
    };
    exists_ = sorted.scan.exists;
    writable_ = sorted.scan.writable;
    scanned_ = true;
    std::vector<Row>& fresh = sorted.scan.rows;
    // Sorted another way meanwhile: in the order asked for now.
    if (sorted.column != column_ || sorted.ascending != ascending_) {
        sortRows(fresh, column_, ascending_);
        sorted.index.clear();
        for (size_t i = 0; i < fresh.size(); ++i) sorted.index.emplace(fresh[i].path.native(), i);
    }

    // The rows that stay: the same file, unchanged; the others go, a run
    // at a time from the end.
    constexpr size_t kNone = SIZE_MAX;
    std::vector<char> kept(fresh.size(), 0);
    std::vector<size_t> keptAt(rows_.size(), kNone);  // an old row's number in the new rows
    std::vector<std::pair<size_t, size_t>> gone;      // runs: first, count
    // Most rows stand where they stood: the row at the place after the last
    // one found is tried before the index is asked.
    size_t hint = fresh.size();
    for (size_t i = rows_.size(); i-- > 0;) {
        const std::string& path = rows_[i].path.native();
        size_t at = kNone;
        if (hint > 0 && fresh[hint - 1].path.native() == path) {
            at = hint - 1;
        } else if (const auto found = sorted.index.find(path); found != sorted.index.end()) {
            at = found->second;
        }
        if (at != kNone && sameRow(rows_[i], fresh[at])) {
            kept[at] = 1;
            keptAt[i] = at;
            hint = at;
            // What was read since the scan looked stays.
            if (!fresh[at].probe) fresh[at].probe = rows_[i].probe;
            continue;
        }
        if (!gone.empty() && gone.back().first == i + 1)
            gone.back() = {i, gone.back().second + 1};
        else
            gone.emplace_back(i, 1);
    }
    // The kept rows keep their order among themselves (a row's place moves
    // only when it changed, and a changed row goes and comes back).
    bool inOrder = true;
    size_t last = 0;
    bool any = false;
    for (const size_t at : keptAt) {
        if (at == kNone) continue;
        if (any && at <= last) inOrder = false;
        last = at;
        any = true;
    }
    // The new rows, a run at a time, where the kept rows leave room.
    std::vector<std::pair<size_t, size_t>> come;  // runs in the new rows: first, count
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (kept[i]) continue;
        if (!come.empty() && come.back().first + come.back().second == i)
            ++come.back().second;
        else
            come.emplace_back(i, 1);
    }
    if (!inOrder || gone.size() + come.size() > kMostRuns) {
        step(RowChange::Kind::all, 0, fresh.size(), [&] {
            std::swap(rows_, fresh);
            std::swap(index_, sorted.index);
        });
    } else {
        for (const auto& [first, count] : gone)
            step(RowChange::Kind::removed, first, count, [&, first = first, count = count] {
                rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                            rows_.begin() + static_cast<std::ptrdiff_t>(first + count));
            });
        // The kept rows now stand in the new order: each run comes in at its
        // own place in the new rows.
        for (const auto& [first, count] : come)
            step(RowChange::Kind::inserted, first, count, [&, first = first, count = count] {
                rows_.insert(
                    rows_.begin() + static_cast<std::ptrdiff_t>(first),
                    std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(first)),
                    std::make_move_iterator(fresh.begin() +
                                            static_cast<std::ptrdiff_t>(first + count)));
            });
        // The kept rows take what was read since the scan looked.
        for (size_t i = 0; i < rows_.size(); ++i)
            if (kept[i] && !rows_[i].probe && fresh[i].probe) rows_[i].probe = fresh[i].probe;
        std::swap(index_, sorted.index);
    }
    reader_->request(std::move(sorted.unread));
    if (scanner_ && scanner_->running()) scanner_->discard(std::move(sorted));
}

void RingtoneFolder::forget(const fs::path& path, const RowObserver& observer) {
    const std::optional<size_t> row = find(path);
    if (!row) return;
    const RowChange change{RowChange::Kind::removed, *row, 1};
    if (observer.before) observer.before(change);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*row));
    reindex();
    if (observer.after) observer.after(change);
}

void RingtoneFolder::reindex() {
    index_.clear();
    index_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) index_.emplace(rows_[i].path.native(), i);
}

void RingtoneFolder::sortBy(Column column, bool ascending) {
    column_ = column;
    ascending_ = ascending;
    sortRows(rows_, column_, ascending_);
    reindex();
}

std::vector<size_t> RingtoneFolder::takeDurations() {
    const auto read = reader_->take();
    if (read.empty()) return {};
    std::vector<size_t> changed;
    for (const auto& [key, probe] : read) {
        const auto found = index_.find(key.path.native());
        if (found == index_.end()) continue;
        Row& row = rows_[found->second];
        if (row.kind != RowKind::ringtone || row.key() != key || row.probe == probe) continue;
        row.probe = probe;
        changed.push_back(found->second);
    }
    if (!changed.empty() && column_ == Column::duration) {
        sortRows(rows_, column_, ascending_);
        reindex();
        changed.clear();
        for (size_t i = 0; i < rows_.size(); ++i) changed.push_back(i);
    }
    return changed;
}

std::optional<size_t> RingtoneFolder::find(const fs::path& path) const {
    const auto found = index_.find(path.native());
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

}  // namespace ringtones
