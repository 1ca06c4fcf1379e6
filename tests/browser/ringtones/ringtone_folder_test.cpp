// The download folder as the window shows it: its rows, their cells and
// order, downloads under way, renaming, and the durations read off the
// caller's thread and kept while the file is unchanged.
#include "browser/ringtones/ringtone_folder.h"
#include "audio_fixtures.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace platform::literals;
using maker::AudioKind;
using maker::AudioProbe;
using platform::Text;
using ringtones::Column;
using ringtones::RenameOutcome;
using ringtones::Row;
using ringtones::RowKind;
namespace fs = std::filesystem;

void setTime(const fs::path& path, int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> names(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& row : rows) out.push_back(row.name);
    return out;
}

const Row* rowNamed(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& row : rows)
        if (row.name == name) return &row;
    return nullptr;
}

std::string recordText(uint64_t total, uint64_t done) {
    return "quorvel-resume 1\naddress 3 x/y\nvalidator 1 v\ntotal " + std::to_string(total) +
           "\ndone 0 " + std::to_string(done) + "\nend\n";
}

TEST(ScanFolder, ListsRingtonesAndDownloadsAndLeavesOutTheRest) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    testsupport::writeBytes(dir / "a.mp3", std::string(3000, 'a'));
    testsupport::writeBytes(dir / "\xE6\x99\xA8.mp3", "b");  // 晨.mp3
    testsupport::writeBytes(dir / "bad\xFF\xFE.mp3", "c");
    testsupport::writeBytes(dir / ".hidden", "x");
    testsupport::writeBytes(dir / ".song.mp3.xltd", std::string(430, 'z'));
    testsupport::writeBytes(dir / ".song.mp3.xltd.rec", recordText(1000, 430));
    testsupport::writeBytes(dir / ".cut.mp3.xltd", "z");
    testsupport::writeBytes(dir / ".cut.mp3.xltd.rec", "quorvel-resume 1\naddress 1");
    testsupport::writeBytes(dir / ".xltd-0123456789abcdef.xltd", "z");
    fs::create_directory(dir / "sub.mp3");
    fs::create_symlink(dir / "a.mp3", dir / "link.mp3");

    const int fd = ::open((dir / ".song.mp3.xltd").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const ringtones::FolderScan scan = ringtones::scanFolder(dir);
    ::close(fd);

    EXPECT_TRUE(scan.exists);
    EXPECT_TRUE(scan.writable);
    const std::vector<std::string> all = names(scan.rows);
    const std::set<std::string> listed(all.begin(), all.end());
    EXPECT_EQ(listed, (std::set<std::string>{"a.mp3", "\xE6\x99\xA8.mp3", "bad\xFF\xFE.mp3",
                                             "song.mp3", "cut.mp3", "link.mp3",
                                             "\xEF\xBC\x88\xE5\x90\x8D\xE7\xA7\xB0\xE5\xBE\x88"
                                             "\xE9\x95\xBF\xE7\x9A\x84\xE9\x93\x83\xE5\xA3\xB0"
                                             "\xEF\xBC\x89"}));
    const Row* a = rowNamed(scan.rows, "a.mp3");
    EXPECT_EQ(a->kind, RowKind::ringtone);
    EXPECT_EQ(a->size, 3000u);
    EXPECT_TRUE(a->nameIsUtf8);
    EXPECT_FALSE(rowNamed(scan.rows, "bad\xFF\xFE.mp3")->nameIsUtf8);
    EXPECT_FALSE(rowNamed(scan.rows, "bad\xFF\xFE.mp3")->playable());

    const Row* song = rowNamed(scan.rows, "song.mp3");
    EXPECT_EQ(song->kind, RowKind::downloading);
    EXPECT_EQ(song->path, dir / ".song.mp3.xltd");
    EXPECT_EQ(song->size, 1000u);  // the whole file's, from the record
    EXPECT_EQ(ringtones::durationCell(*song), "下载中 43 %"_gbk);
    EXPECT_FALSE(song->playable());

    // No download holds it and its record is torn: stopped, progress unknown.
    const Row* cut = rowNamed(scan.rows, "cut.mp3");
    EXPECT_EQ(cut->kind, RowKind::unfinished);
    EXPECT_EQ(ringtones::durationCell(*cut), "未完成"_gbk);
}

TEST(ScanFolder, ListsTheMadeRingtonesBesideTheFetchedOnes) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    const fs::path made = dir / "手机铃声";
    fs::create_directory(made);
    testsupport::writeBytes(dir / "a.mp3", "fetched");
    testsupport::writeBytes(made / "a.mp3", "made, the same name");
    testsupport::writeBytes(made / "🎵 한국é.m4r", "made");
    // What the maker writes before it renames, and what no ringtone is.
    testsupport::writeBytes(made / ".a.m4r.part", "x");
    testsupport::writeBytes(made / ".b.mp3.xltd", "x");
    fs::create_directory(made / "inner");

    const ringtones::FolderScan scan = ringtones::scanFolder(dir, made);
    ASSERT_EQ(scan.rows.size(), 3u);
    std::set<std::pair<fs::path, ringtones::Source>> rows;
    for (const Row& row : scan.rows) {
        rows.emplace(row.path, row.source);
        EXPECT_EQ(row.kind, RowKind::ringtone);
        EXPECT_TRUE(row.writable);
        EXPECT_TRUE(row.nameIsUtf8);
        EXPECT_EQ(row.name, row.path.filename().native());
    }
    EXPECT_EQ(rows, (std::set<std::pair<fs::path, ringtones::Source>>{
                        {dir / "a.mp3", ringtones::Source::download},
                        {made / "a.mp3", ringtones::Source::made},
                        {made / "🎵 한국é.m4r", ringtones::Source::made}}));
    for (const Row& row : scan.rows)
        EXPECT_EQ(ringtones::sourceCell(row),
                  row.source == ringtones::Source::made ? "制作"_gbk : "下载"_gbk);

    // Without its folder of made ringtones the download folder is as before.
    EXPECT_EQ(ringtones::scanFolder(dir, dir / "gone").rows.size(), 1u);
}

TEST(ScanFolder, AMissingFolderIsNoneAndAReadOnlyOneIsNotWritable) {
    testsupport::TemporaryFolder folder;
    const auto missing = ringtones::scanFolder(folder.path() / "gone");
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.rows.empty());
    if (::geteuid() == 0) GTEST_SKIP() << "root writes every folder";
    testsupport::writeBytes(folder.path() / "a.mp3", "a");
    ::chmod(folder.path().c_str(), 0555);
    const auto readOnly = ringtones::scanFolder(folder.path());
    EXPECT_TRUE(readOnly.exists);
    EXPECT_FALSE(readOnly.writable);
    EXPECT_EQ(readOnly.rows.size(), 1u);
    EXPECT_EQ(ringtones::renameRingtone(folder.path() / "a.mp3", "b.mp3").outcome,
              RenameOutcome::failed);
}

TEST(Cells, SayWhatEachRowIs) {
    Row row;
    row.name = "x.mp3";
    const struct {
        std::optional<AudioProbe> probe;
        Text duration;
        bool playable;
        bool noted;
    } cases[] = {
        {std::nullopt, "…"_gbk, true, false},
        {AudioProbe{AudioKind::audio, 3000}, "00:03", true, false},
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
    row.probe = AudioProbe{AudioKind::webPage, -1};
    EXPECT_NE(ringtones::rowNote(row).find("网页"_gbk), Text::npos);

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
    row.modified = int64_t{1798731000} * 1'000'000'000;  // 2026-12-31 15:30 UTC
    EXPECT_EQ(ringtones::dateCell(row), "2026-12-31 15:30");
}

TEST(SortRows, OrdersByEachColumnEitherWay) {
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
    rows[0].source = ringtones::Source::made;
    const std::string a = "\xE9\x98\xBF", bei = "\xE5\x8C\x97", zhong = "\xE4\xB8\xAD";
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
    for (const auto& c : cases) {
        ringtones::sortRows(rows, c.column, c.ascending);
        EXPECT_EQ(names(rows), c.order) << static_cast<int>(c.column) << " " << c.ascending;
    }
}

TEST(RenameRingtone, KeepsToTheFileNameRuleAndNeverReplacesAFile) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    // The new names are the file system's bytes (UTF-8), kept as they are.
    const struct {
        std::string newName;
        RenameOutcome outcome;
        const char* result;  // the file's name afterwards
    } cases[] = {
        {"new.mp3", RenameOutcome::renamed, "new.mp3"},
        {"晨曦花开DJ版.mp3", RenameOutcome::renamed,
         "\xE6\x99\xA8\xE6\x9B\xA6\xE8\x8A\xB1"
         "\xE5\xBC\x80"
         "DJ\xE7\x89\x88.mp3"},
        // Characters outside GBK: an emoji, Hangul, a Latin letter.
        {"🎵 한국é.mp3", RenameOutcome::renamed, "🎵 한국é.mp3"},
        // Bytes that begin no character become "_"; the name ends at a NUL.
        {std::string("x\xFF\xC3y.mp3\0.txt", 13), RenameOutcome::renamed, "x__y.mp3"},
        {"a/b\\c:d*e?f\"g<h>i|j\x01.mp3", RenameOutcome::renamed, "a_b_c_d_e_f_g_h_i_j_.mp3"},
        {"other.mp3", RenameOutcome::taken, "old.mp3"},
        {"old.mp3", RenameOutcome::unchanged, "old.mp3"},
        {"", RenameOutcome::emptyName, "old.mp3"},
        {".old.mp3.xltd", RenameOutcome::hiddenName, "old.mp3"},
        {std::string(300, 'x'), RenameOutcome::tooLong, "old.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newName);
        fs::remove_all(dir);
        fs::create_directory(dir);
        testsupport::writeBytes(dir / "old.mp3", "old bytes");
        testsupport::writeBytes(dir / "other.mp3", "other bytes");
        const ringtones::Renamed renamed = ringtones::renameRingtone(dir / "old.mp3", c.newName);
        EXPECT_EQ(renamed.outcome, c.outcome);
        EXPECT_EQ(testsupport::readBytes(dir / c.result), "old bytes");
        EXPECT_EQ(testsupport::readBytes(dir / "other.mp3"), "other bytes");
        if (c.outcome == RenameOutcome::renamed) {
            EXPECT_EQ(renamed.path, dir / c.result);
            EXPECT_FALSE(fs::exists(dir / "old.mp3"));
        }
        if (c.outcome != RenameOutcome::renamed && c.outcome != RenameOutcome::unchanged) {
            EXPECT_FALSE(ringtones::renameMessage(c.outcome).empty());
        }
    }
    EXPECT_EQ(ringtones::renameRingtone(dir / "gone.mp3", "x.mp3").outcome, RenameOutcome::gone);
}

TEST(RenameRingtone, FixesANameThatIsNotUtf8) {
    testsupport::TemporaryFolder folder;
    const fs::path bad = folder.path() / "bad\xFF.mp3";
    testsupport::writeBytes(bad, "bytes");
    const auto renamed = ringtones::renameRingtone(bad, "good.mp3");
    EXPECT_EQ(renamed.outcome, RenameOutcome::renamed);
    EXPECT_EQ(testsupport::readBytes(folder.path() / "good.mp3"), "bytes");
}

// A probe that counts its calls and answers a fixed duration.
struct CountingProbe {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<std::thread::id>> thread =
        std::make_shared<std::atomic<std::thread::id>>();
    AudioProbe operator()(const fs::path&) const {
        ++*calls;
        thread->store(std::this_thread::get_id());
        return {AudioKind::audio, 2000};
    }
};

// Waits on the folder's ready calls and takes what has been read.
class Signal {
public:
    void notify() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(RingtoneFolder, ReadsDurationsOffTheCallersThreadAndKeepsThemWhileTheFileIsUnchanged) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    for (int i = 0; i < 5; ++i) {
        testsupport::writeBytes(dir / ("r" + std::to_string(i) + ".mp3"), "x");
        setTime(dir / ("r" + std::to_string(i) + ".mp3"), 1'000'000 + i);
    }
    CountingProbe probe;
    Signal ready;
    ringtones::RingtoneFolder model(
        dir, [&] { ready.notify(); }, probe);
    model.rescan();
    EXPECT_EQ(names(model.rows()),
              (std::vector<std::string>{"r4.mp3", "r3.mp3", "r2.mp3", "r1.mp3", "r0.mp3"}));
    ASSERT_TRUE(ready.waitFor(1));
    std::set<size_t> changed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (changed.size() < 5 && std::chrono::steady_clock::now() < deadline) {
        for (size_t i : model.takeDurations()) changed.insert(i);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(changed.size(), 5u);
    EXPECT_NE(probe.thread->load(), std::this_thread::get_id());
    for (const Row& row : model.rows()) EXPECT_EQ(ringtones::durationCell(row), "00:02");

    // A second scan reads nothing again; a changed file is read again.
    const int before = probe.calls->load();
    model.rescan();
    for (const Row& row : model.rows()) EXPECT_TRUE(row.probe.has_value());
    testsupport::writeBytes(dir / "r2.mp3", "longer");
    const int signals = ready.count();
    model.rescan();
    EXPECT_FALSE(model.rows()[*model.find(dir / "r2.mp3")].probe.has_value());
    ASSERT_TRUE(ready.waitFor(signals + 1));
    (void)model.takeDurations();
    EXPECT_EQ(probe.calls->load(), before + 1);
    EXPECT_TRUE(model.rows()[*model.find(dir / "r2.mp3")].probe.has_value());
}

TEST(RingtoneFolder, SortsAgainWhenDurationsArriveWhileSortedByDuration) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    ASSERT_TRUE(testsupport::makeTone(dir / "long.wav", 3));
    ASSERT_TRUE(testsupport::makeTone(dir / "short.wav", 1));
    testsupport::writeBytes(dir / "page.mp3", "<html></html>");
    Signal ready;
    ringtones::RingtoneFolder model(
        dir, [&] { ready.notify(); }, maker::probeAudioFile);
    model.sortBy(Column::duration, true);
    model.rescan();
    ASSERT_TRUE(ready.waitFor(1));
    int taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (taken < 3 && std::chrono::steady_clock::now() < deadline) {
        (void)model.takeDurations();
        taken = 0;
        for (const Row& row : model.rows()) taken += row.probe.has_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(names(model.rows()), (std::vector<std::string>{"short.wav", "long.wav", "page.mp3"}));
}

}  // namespace

namespace {

// The steps a scan was taken in by, as "removed 3 1".
struct StepLog {
    std::vector<std::string> steps;
    ringtones::RowObserver observer() {
        return {{}, [this](const ringtones::RowChange& change) {
                    const char* kind =
                        change.kind == ringtones::RowChange::Kind::removed    ? "removed"
                        : change.kind == ringtones::RowChange::Kind::inserted ? "inserted"
                                                                              : "all";
                    steps.push_back(std::string(kind) + " " + std::to_string(change.first) + " " +
                                    std::to_string(change.count));
                }};
    }
};

TEST(RingtoneFolder, TakesInAScanAsTheDifferenceAFileOneRow) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    for (int i = 0; i < 10; ++i) {
        const fs::path path = dir / ("r" + std::to_string(i) + ".mp3");
        testsupport::writeBytes(path, "x");
        setTime(path, 1'000'000 + i * 10);
    }
    CountingProbe probe;
    Signal ready;
    ringtones::RingtoneFolder model(
        dir, [&] { ready.notify(); }, probe);
    StepLog log;
    model.rescan(log.observer());
    EXPECT_EQ(log.steps, std::vector<std::string>{"inserted 0 10"});
    ASSERT_TRUE(ready.waitFor(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t read = 0;
    while (read < 10 && std::chrono::steady_clock::now() < deadline) {
        (void)model.takeDurations();
        read = 0;
        for (const Row& row : model.rows()) read += row.probe.has_value();
    }
    ASSERT_EQ(read, 10u);

    // Nothing changed: nothing to take in.
    log.steps.clear();
    model.rescan(log.observer());
    EXPECT_TRUE(log.steps.empty());

    // A new file is one row in its place (newest first: the top), a file
    // gone is its row, and the other rows keep their durations.
    testsupport::writeBytes(dir / "new.mp3", "x");
    setTime(dir / "new.mp3", 2'000'000);
    fs::remove(dir / "r4.mp3");  // the sixth row
    model.rescan(log.observer());
    EXPECT_EQ(log.steps, (std::vector<std::string>{"removed 5 1", "inserted 0 1"}));
    EXPECT_EQ(model.rows().size(), 10u);
    EXPECT_EQ(model.rows()[0].name, "new.mp3");
    for (size_t i = 1; i < model.rows().size(); ++i) EXPECT_TRUE(model.rows()[i].probe) << i;
    EXPECT_EQ(model.find(dir / "r0.mp3"), std::optional<size_t>(9));
    EXPECT_FALSE(model.find(dir / "r4.mp3"));

    // The new file's duration is read on the reader's thread: wait for it, so
    // that the count below holds only the grown file's read.
    const auto newRead = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!model.rows()[0].probe && std::chrono::steady_clock::now() < newRead)
        (void)model.takeDurations();
    ASSERT_TRUE(model.rows()[0].probe.has_value());
    EXPECT_EQ(probe.calls->load(), 11);

    // A file that grew after its duration was read is read again.
    log.steps.clear();
    testsupport::writeBytes(dir / "r7.mp3", "longer now");
    setTime(dir / "r7.mp3", 1'000'070);
    const int calls = probe.calls->load();
    model.rescan(log.observer());
    EXPECT_EQ(log.steps, (std::vector<std::string>{"removed 3 1", "inserted 3 1"}));
    const size_t grown = *model.find(dir / "r7.mp3");
    EXPECT_EQ(model.rows()[grown].size, 10u);
    EXPECT_FALSE(model.rows()[grown].probe.has_value());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!model.rows()[grown].probe && std::chrono::steady_clock::now() < until)
        (void)model.takeDurations();
    EXPECT_TRUE(model.rows()[grown].probe.has_value());
    EXPECT_EQ(probe.calls->load(), calls + 1);
}

TEST(RingtoneFolder, ScansOnAThreadOfItsOwn) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    testsupport::writeBytes(dir / "a.mp3", "x");
    CountingProbe probe;
    Signal scanned;
    std::atomic<std::thread::id> scanner{};
    ringtones::RingtoneFolder model(
        dir, [] {}, probe, {},
        [&] {
            scanner = std::this_thread::get_id();
            scanned.notify();
        });
    EXPECT_FALSE(model.scanned());
    EXPECT_FALSE(model.applyScan());
    model.scanLater();
    ASSERT_TRUE(scanned.waitFor(1));
    EXPECT_NE(scanner.load(), std::this_thread::get_id());
    EXPECT_TRUE(model.rows().empty());  // not taken in yet
    StepLog log;
    EXPECT_TRUE(model.applyScan(log.observer()));
    EXPECT_TRUE(model.scanned());
    EXPECT_EQ(log.steps, std::vector<std::string>{"inserted 0 1"});
    EXPECT_EQ(names(model.rows()), std::vector<std::string>{"a.mp3"});
    EXPECT_FALSE(model.applyScan());
}

}  // namespace
