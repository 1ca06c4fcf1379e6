/*
 * Turns a Row into the texts of its cells and its note, and puts rows in order by a column. The
 * duration cell and the note read the kind first and the probe after it: a download speaks of its
 * progress, a ringtone of what the probe found, or of nothing yet while the probe is unset.
 * Sorting goes through compareRows, which falls back from the column to the name, and sortRows
 * adds the path as the last tie-break.
 */
#include "browser/ringtones/ringtone_row.h"

#include "base/display_text.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace ringtones {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

// GBK holds ASCII as the same single bytes, so this suits digits and plain signs only; UTF-8
// Chinese passed here would be misread.
Text ascii(const std::string& text) { return Text::fromGbkBytes(text); }

Text minutesAndSeconds(int64_t ms) { return ascii(base::lengthText(ms)); }

// Starts with a space so that it can follow a word directly: progress of 43 gives " 43 %".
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
    // Opened at a thread's first comparison and kept until the thread ends, since opening a
    // collator for each pair would slow a sort.
    thread_local const Collator zh;
    if (zh.collator != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            ucol_strcollUTF8(zh.collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size()), &status);
        // Names the collation holds equal go on to the byte comparison, as do names ICU fails on,
        // so 0 means identical bytes.
        if (U_SUCCESS(status) && result != UCOL_EQUAL) return result == UCOL_LESS ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// The order of durations: ringtones that play by their length, then the
// rest, rows still being read last.
int64_t durationOrder(const Row& row) {
    // The sentinels sit above real lengths: a 30-second ringtone gives 30000, a download INT64_MAX
    // - 2, a ringtone probed without a length INT64_MAX - 1, an unread one INT64_MAX.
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
    // Until its probe arrives a ringtone counts as playable, so it need not wait for the reader.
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

Text sizeCell(const Row& row) { return ascii(base::sizeText(row.size)); }

Text sourceCell(const Row& row) { return row.source == Source::made ? "制作"_gbk : "下载"_gbk; }

Text dateCell(const Row& row) {
    // Nanoseconds to whole seconds: 1'700'000'000'500'000'000 becomes 1'700'000'000.
    const auto seconds = static_cast<std::time_t>(row.modified / 1'000'000'000);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    char out[32];
    if (std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &local) == 0) return {};
    return ascii(out);
}

Text rowNote(const Row& row) {
    Text note;
    // Only a ringtone keeps this: the download kinds return their own sentence below, while a
    // probe's sentence is appended to it.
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

// Each case either returns on a difference or breaks to the name comparison: two files of 100
// bytes sort by name under size.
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
        // Descending flips the column and the name together, but not the path: rows alike in both
        // keep ascending paths either way.
        if (order != 0) return ascending ? order < 0 : order > 0;
        return a.path < b.path;
    });
}

}  // namespace ringtones
