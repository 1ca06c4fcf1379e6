// A row of 我的铃声: its cells, and the order of rows by each column.
#include "browser/ringtones/ringtone_row.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::literals;
using maker::AudioKind;
using maker::AudioProbe;
using platform::Text;
using ringtones::Column;
using ringtones::Row;
using ringtones::RowKind;

// Reduces rows to their names in the order they stand, so that a whole sort result compares with
// one list and a failure prints both orders.
std::vector<std::string> names(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& row : rows) out.push_back(row.name);
    return out;
}

// One row serves all the cases: each step sets the field its cell is made from and leaves the rest
// as it was.
TEST(Cells, SayWhatEachRowIs) {
    Row row;
    row.name = "x.mp3";
    // Durations round to the nearest second, halves up: 59'499 ms gives 00:59 but 59'500 ms gives
    // 01:00. Minutes do not roll over into hours, so 4'500'000 ms, 4500 s, is 75:00. A row not yet
    // read counts as playable, and a truncated one stays playable although it has a note.
    const struct {
        std::optional<AudioProbe> probe;
        Text duration;
        bool playable;
        bool noted;
    } cases[] = {
        {std::nullopt, "…"_gbk, true, false},
        {AudioProbe{AudioKind::audio, 3000}, "00:03", true, false},
        {AudioProbe{AudioKind::audio, 30'600}, "00:31", true, false},
        {AudioProbe{AudioKind::audio, 59'499}, "00:59", true, false},
        {AudioProbe{AudioKind::audio, 59'500}, "01:00", true, false},
        {AudioProbe{AudioKind::audio, 4'500'000}, "75:00", true, false},
        {AudioProbe{AudioKind::audio, 6'557'000, true}, "约 109:17"_gbk, true, false},
        {AudioProbe{AudioKind::truncated, 1500}, "不完整 00:02"_gbk, true, true},
        {AudioProbe{AudioKind::empty, -1}, "无法播放"_gbk, false, true},
        {AudioProbe{AudioKind::webPage, -1}, "无法播放"_gbk, false, true},
        {AudioProbe{AudioKind::notAudio, -1}, "无法播放"_gbk, false, true},
        {AudioProbe{AudioKind::noSound, -1}, "无法播放"_gbk, false, true},
        {AudioProbe{AudioKind::unreadable, -1}, "无法读取"_gbk, false, true},
    };
    for (const auto& c : cases) {
        row.probe = c.probe;
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(ringtones::durationCell(row), c.duration);
        EXPECT_EQ(row.playable(), c.playable);
        EXPECT_EQ(!ringtones::rowNote(row).empty(), c.noted);
    }
    // Several kinds share the cell 无法播放, and the loop asks only whether a note is there; this
    // checks that the note names the web page.
    row.probe = AudioProbe{AudioKind::webPage, -1};
    EXPECT_NE(ringtones::rowNote(row).find("网页"_gbk), Text::npos);

    // Below 1024 the bytes are shown whole; above, one decimal is kept: 48 * 1024 + 200 is 49352
    // bytes, 48.195 KB, shown as 48.2 KB.
    const struct {
        uint64_t size;
        Text cell;
    } sizes[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {48 * 1024 + 200, "48.2 KB"},
                 {5 * 1024 * 1024 + 1024 * 1024 / 2, "5.5 MB"}};
    for (const auto& s : sizes) {
        row.size = s.size;
        EXPECT_EQ(ringtones::sizeCell(row), s.cell);
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The time is in nanoseconds. The int64_t comes first so that the product is worked out in 64
    // bits; two plain ints would overflow. The cell shows local time, so the zone has to be set
    // before it is asked for.
    row.modified = int64_t{1798731000} * 1'000'000'000;  // 2026-12-31 15:30 UTC
    EXPECT_EQ(ringtones::dateCell(row), "2026-12-31 15:30");
}

TEST(SortRows, OrdersByEachColumnEitherWay) {
    // A negative ms leaves the probe unset, which is how a row whose duration is not read yet
    // looks.
    auto make = [](std::string name, int64_t ms, uint64_t size, int64_t modified) {
        Row row;
        row.name = name;
        row.path = name;
        row.size = size;
        row.modified = modified;
        if (ms >= 0) row.probe = AudioProbe{AudioKind::audio, ms};
        return row;
    };
    // 阿 (a), 北 (bei), 中 (zhong) in pinyin order; the bytes would put 中 first.
    std::vector<Row> rows = {make("\xE4\xB8\xAD", 3000, 10, 3), make("\xE5\x8C\x97", -1, 30, 1),
                             make("\xE9\x98\xBF", 1000, 20, 2)};
    // The other two rows keep the default source, which has to sort as fetched.
    rows[0].source = ringtones::Source::made;
    const std::string a = "\xE9\x98\xBF", bei = "\xE5\x8C\x97", zhong = "\xE4\xB8\xAD";
    // The two fetched rows tie on source. Their names decide, and turn round with the direction:
    // a, bei ascending, but bei, a descending.
    const struct {
        Column column;
        bool ascending;
        std::vector<std::string> order;
    } cases[] = {
        {Column::name, true, {a, bei, zhong}},
        {Column::name, false, {zhong, bei, a}},
        {Column::duration, true, {a, zhong, bei}},  // unread durations last
        {Column::size, true, {zhong, a, bei}},
        {Column::date, false, {zhong, a, bei}},  // newest first
        {Column::date, true, {bei, a, zhong}},
        {Column::source, true, {a, bei, zhong}},  // fetched first, then made
        {Column::source, false, {zhong, bei, a}},
    };
    // The rows are not reset between cases, so each sort starts from the order the last one left
    // and must not depend on it.
    for (const auto& c : cases) {
        ringtones::sortRows(rows, c.column, c.ascending);
        EXPECT_EQ(names(rows), c.order) << static_cast<int>(c.column) << " " << c.ascending;
    }
}

}  // namespace
