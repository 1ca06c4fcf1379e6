// The download folder as the window shows it: its rows, their cells and
// order, downloads under way, renaming, and the durations read off the
// caller's thread and kept while the file is unchanged.
#include "browser/ringtones/ringtone_folder.h"
#include "audio_fixtures.h"
#include "base/worker.h"
#include "browser/ringtones/ringtone_rename.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

// A listing that fails part-way: while armed, readdir (which the standard
// library's directory iterator calls) answers that many entries, then an
// I/O error, as a failing disk or a network folder can.
namespace {
// Below zero the listing is left alone. From zero up it is the number of entries still to be given
// before the error.
std::atomic<int> entriesBeforeListingFails{-1};
}  // namespace

// Defined in the program with C linkage under the C library's own name, so that calls to readdir
// from the standard library are bound to this one.
extern "C" struct dirent* readdir(DIR* directory) {
    using Readdir = struct dirent* (*)(DIR*);
    // The next definition after this one is the real readdir. Calling it by name here would
    // recurse without end. The static makes the lookup happen once, even with several threads.
    static const auto next = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    int left = entriesBeforeListingFails.load();
    // Takes one entry off the count, unless it is already negative. A failed exchange reloads left
    // and tries again, so two threads cannot take the same entry. After a success left still holds
    // the value before the decrement: armed with 5, five calls see 5 down to 1 and pass, and the
    // sixth sees 0.
    while (left >= 0 && !entriesBeforeListingFails.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        // The exchange has just taken the count from 0 to -1, which would disarm it. Putting 0
        // back makes later calls fail too, until the test sets -1.
        entriesBeforeListingFails = 0;
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // Without it the listing would look whole, just shorter.
        errno = EIO;
        return nullptr;
    }
    return next(directory);
}

namespace {

using namespace platform::literals;
using maker::AudioKind;
using maker::AudioProbe;
using platform::Text;
using ringtones::Column;
using ringtones::RenameFault;
using ringtones::Row;
using ringtones::RowKind;
namespace fs = std::filesystem;

// Sets both the access and the modification time, in whole seconds, so that tests can order files
// by date without waiting between writes. It returns nothing because a fatal assertion needs a
// void function, and a failure leaves only this helper, not the test that called it.
void setTime(const fs::path& path, int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> names(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& row : rows) out.push_back(row.name);
    return out;
}

// The pointer goes into the caller's vector and holds only while that vector is unchanged. It is
// null if no row has the name, and the first match if several do.
const Row* rowNamed(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& row : rows)
        if (row.name == name) return &row;
    return nullptr;
}

// The lengths 3 and 1 fit the fixed address and validator, and must change with them. The done
// part is one range from 0, so done must lie between 1 and total: with 0 the range is empty and
// the reader refuses the whole record.
std::string recordText(uint64_t total, uint64_t done) {
    return "quorvel-resume 1\naddress 3 x/y\nvalidator 1 v\ntotal " + std::to_string(total) +
           "\ndone 0 " + std::to_string(done) + "\nend\n";
}

TEST(ScanFolder, ListsRingtonesAndDownloadsAndLeavesOutTheRest) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    testsupport::writeBytes(dir / "a.mp3", std::string(3000, 'a'));
    testsupport::writeBytes(dir / "\xE6\x99\xA8.mp3", "b");  // 晨.mp3
    // The bytes FF and FE occur nowhere in valid UTF-8, so this name tests a file that is listed
    // by its raw bytes.
    testsupport::writeBytes(dir / "bad\xFF\xFE.mp3", "c");
    testsupport::writeBytes(dir / ".hidden", "x");
    testsupport::writeBytes(dir / ".song.mp3.xltd", std::string(430, 'z'));
    testsupport::writeBytes(dir / ".song.mp3.xltd.rec", recordText(1000, 430));
    testsupport::writeBytes(dir / ".cut.mp3.xltd", "z");
    // Breaks off inside the address field, so the reader gets no progress from it.
    testsupport::writeBytes(dir / ".cut.mp3.xltd.rec", "quorvel-resume 1\naddress 1");
    testsupport::writeBytes(dir / ".xltd-0123456789abcdef.xltd", "z");
    // A folder is left out even when its name ends like a ringtone's, while the link below, which
    // leads to a file, is listed.
    fs::create_directory(dir / "sub.mp3");
    fs::create_symlink(dir / "a.mp3", dir / "link.mp3");

    // The lock alone makes this row a running download: the other work file, without one, comes
    // out as unfinished. It must be held through the scan, and can go afterwards because the rows
    // are already filled in.
    const int fd = ::open((dir / ".song.mp3.xltd").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const ringtones::FolderScan scan = ringtones::scanFolder(dir);
    ::close(fd);

    EXPECT_TRUE(scan.exists);
    EXPECT_TRUE(scan.writable);
    const std::vector<std::string> all = names(scan.rows);
    // Compared as a set, so the test does not depend on the order in which the scan gives its
    // rows.
    const std::set<std::string> listed(all.begin(), all.end());
    // Eleven entries give seven rows: the hidden file, the two records and the folder drop out.
    // The long name at the end is shown for the work file whose own name holds only a hash.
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
    // A name that is not UTF-8 still gets its row, but cannot be played.
    EXPECT_FALSE(rowNamed(scan.rows, "bad\xFF\xFE.mp3")->playable());

    const Row* song = rowNamed(scan.rows, "song.mp3");
    EXPECT_EQ(song->kind, RowKind::downloading);
    // The row is named after the target, but its path is the work file that is on disk now.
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
    // The folder of made ringtones lies inside the download folder, so the scan must read it
    // without also listing the folder itself as a row.
    const fs::path made = dir / "手机铃声";
    fs::create_directory(made);
    testsupport::writeBytes(dir / "a.mp3", "fetched");
    testsupport::writeBytes(made / "a.mp3", "made, the same name");
    testsupport::writeBytes(made / "🎵 한국é.m4r", "made");
    // What the maker writes before it renames, and what no ringtone is.
    testsupport::writeBytes(made / ".a.m4r.part", "x");
    // In the download folder this name would be an unfinished download. Among the made ringtones
    // it gives no row.
    testsupport::writeBytes(made / ".b.mp3.xltd", "x");
    fs::create_directory(made / "inner");

    const ringtones::FolderScan scan = ringtones::scanFolder(dir, made);
    ASSERT_EQ(scan.rows.size(), 3u);
    // Keyed by path and source, since two of the files share the name "a.mp3" and would fall
    // together if keyed by name.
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
    // Root passes the permission check whatever the mode says, so the folder would still be
    // writable and the rest could not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes every folder";
    testsupport::writeBytes(folder.path() / "a.mp3", "a");
    ::chmod(folder.path().c_str(), 0555);
    // Mode 0555 takes away writing but leaves reading and searching, so the file is still listed.
    const auto readOnly = ringtones::scanFolder(folder.path());
    EXPECT_TRUE(readOnly.exists);
    EXPECT_FALSE(readOnly.writable);
    EXPECT_EQ(readOnly.rows.size(), 1u);
    // Renaming changes the folder's entries, so it needs write permission on the folder and fails
    // here even though the file itself is untouched.
    const ringtones::Renamed renamed = ringtones::renameRingtone(folder.path() / "a.mp3", "b.mp3");
    EXPECT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.code(), RenameFault::failed);
}

// A probe that counts its calls and answers a fixed duration.
struct CountingProbe {
    // Shared, because the probe is handed over by value: all copies count in the same place, and
    // the test can still read it through its own. The atomic on its own could not be copied.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<base::ThreadId>> thread =
        std::make_shared<std::atomic<base::ThreadId>>();
    // Can be const and still count, since it changes only what the pointers lead to. The duration
    // is in milliseconds: 2000 is shown as "00:02".
    AudioProbe operator()(const fs::path&) const {
        ++*calls;
        thread->store(std::this_thread::get_id());
        return {AudioKind::audio, 2000};
    }
};

// Waits on the folder's ready calls and takes what has been read.
class Signal {
public:
    // Counts under the mutex, so that a waiter cannot test the count, miss this change and then
    // sleep through the notification.
    void notify() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // The count is the total since the signal was made, not since this call, so it returns at once
    // if enough calls have already come. To wait for a new one, read count() before the step that
    // causes it and wait for one more. After ten seconds it gives up and returns false.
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
        // One second apart, so that sorting by date has a single right answer.
        setTime(dir / ("r" + std::to_string(i) + ".mp3"), 1'000'000 + i);
    }
    // The probe and the signal are declared before the model and so are destroyed after it: its
    // calls reach them from another thread.
    CountingProbe probe;
    Signal ready;
    ringtones::RingtoneFolder model(
        dir, [&] { ready.notify(); }, probe);
    model.rescan();
    // Shown newest first, by the order the list sorts with.
    std::vector<Row> shown = model.rows();
    // Sorts a copy. The model's own rows keep their order, which the indexes from takeDurations
    // and find refer to.
    ringtones::sortRows(shown, Column::date, false);
    EXPECT_EQ(names(shown),
              (std::vector<std::string>{"r4.mp3", "r3.mp3", "r2.mp3", "r1.mp3", "r0.mp3"}));
    ASSERT_TRUE(ready.waitFor(1));
    std::set<size_t> changed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The durations may arrive in several batches, so the indexes are gathered in a set until all
    // five have come. The deadline keeps a reader that stalls from hanging the test.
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
    // No durations are taken between the scan and this check, so the rows must have carried theirs
    // over from before.
    for (const Row& row : model.rows()) EXPECT_TRUE(row.probe.has_value());
    // Six bytes in place of one, and a new modification time as well, since setTime is not called
    // again.
    testsupport::writeBytes(dir / "r2.mp3", "longer");
    // Read before the scan: the reader may signal before rescan returns, and a count read
    // afterwards could already include that call and leave the wait below without one.
    const int signals = ready.count();
    model.rescan();
    // The old duration goes at the scan itself, so the row never shows the duration of the earlier
    // contents while the new one is being read.
    EXPECT_FALSE(model.rows()[*model.find(dir / "r2.mp3")].probe.has_value());
    ASSERT_TRUE(ready.waitFor(signals + 1));
    (void)model.takeDurations();
    EXPECT_EQ(probe.calls->load(), before + 1);
    EXPECT_TRUE(model.rows()[*model.find(dir / "r2.mp3")].probe.has_value());
}

TEST(RingtoneFolder, AListingThatFailsPartWayRemovesNoRowItDidNotSee) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    for (int i = 0; i < 8; ++i)
        testsupport::writeBytes(dir / ("r" + std::to_string(i) + ".mp3"), "x");
    ringtones::RingtoneFolder model(
        dir, [] {}, CountingProbe{});
    model.rescan();
    ASSERT_EQ(model.rows().size(), 8u);
    EXPECT_TRUE(model.complete());

    // ".", ".." and three files, then the error: the five rows not seen stay.
    entriesBeforeListingFails = 5;
    model.rescan();
    // Disarmed at once, since the count is global and every later listing in the process would
    // fail as well.
    entriesBeforeListingFails = -1;
    EXPECT_EQ(model.rows().size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(model.find(dir / ("r" + std::to_string(i) + ".mp3")));
    EXPECT_FALSE(model.complete());

    // A whole listing again: a file gone is its row gone.
    fs::remove(dir / "r3.mp3");
    model.rescan();
    EXPECT_EQ(model.rows().size(), 7u);
    EXPECT_FALSE(model.find(dir / "r3.mp3"));
    EXPECT_TRUE(model.complete());
}

}  // namespace

namespace {

// The steps a scan was taken in by, as "removed 3 1".
struct StepLog {
    std::vector<std::string> steps;
    // The callback holds a pointer to this log, so the log must stay in place for as long as the
    // observer is used.
    ringtones::RowObserver observer() {
        return {{}, [this](const ringtones::RowChange& change) {
                    const char* kind =
                        change.kind == ringtones::RowChange::Kind::removed    ? "removed"
                        : change.kind == ringtones::RowChange::Kind::inserted ? "inserted"
                        : change.kind == ringtones::RowChange::Kind::changed  ? "changed"
                                                                              : "all";
                    // Writes the kind, the first row and the number of rows, so ten rows added at
                    // the start read "inserted 0 10".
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
    // The first scan reports its ten rows as one run, not as ten steps.
    EXPECT_EQ(log.steps, std::vector<std::string>{"inserted 0 10"});
    ASSERT_TRUE(ready.waitFor(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t read = 0;
    while (read < 10 && std::chrono::steady_clock::now() < deadline) {
        (void)model.takeDurations();
        // Counted afresh over all rows on each pass, as a batch may bring only some of them. All
        // ten must be in before the next scan, or the call counts further down would not add up.
        read = 0;
        for (const Row& row : model.rows()) read += row.probe.has_value();
    }
    ASSERT_EQ(read, 10u);

    // Nothing changed: nothing to take in.
    log.steps.clear();
    model.rescan(log.observer());
    EXPECT_TRUE(log.steps.empty());

    // A new file is one row in its place (by path: before the r's), a file
    // gone is its row, and the other rows keep their durations.
    testsupport::writeBytes(dir / "new.mp3", "x");
    setTime(dir / "new.mp3", 2'000'000);
    fs::remove(dir / "r4.mp3");  // the sixth row
    model.rescan(log.observer());
    // Each index holds for the list as the steps before it left it. r4 began at row 4, and the
    // insertion at 0 moved it to 5, so applying the steps in another order would remove the wrong
    // row.
    EXPECT_EQ(log.steps, (std::vector<std::string>{"inserted 0 1", "removed 5 1"}));
    EXPECT_EQ(model.rows().size(), 10u);
    EXPECT_EQ(model.rows()[0].name, "new.mp3");
    // Starts at 1 because row 0 is the new file, whose duration may not have been read yet.
    for (size_t i = 1; i < model.rows().size(); ++i) EXPECT_TRUE(model.rows()[i].probe) << i;
    EXPECT_EQ(model.find(dir / "r0.mp3"), std::optional<size_t>(1));
    EXPECT_FALSE(model.find(dir / "r4.mp3"));

    // The new file's duration is read on the reader's thread: wait for it, so
    // that the count below holds only the grown file's read.
    const auto newRead = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!model.rows()[0].probe && std::chrono::steady_clock::now() < newRead)
        (void)model.takeDurations();
    ASSERT_TRUE(model.rows()[0].probe.has_value());
    // Ten reads from the first scan and one for the new file: the rows that moved were not read
    // again.
    EXPECT_EQ(probe.calls->load(), 11);

    // A file that grew after its duration was read is read again.
    log.steps.clear();
    testsupport::writeBytes(dir / "r7.mp3", "longer now");
    // The same time the file had before, 1'000'000 + 7 * 10, so only its size tells that it
    // changed.
    setTime(dir / "r7.mp3", 1'000'070);
    const int calls = probe.calls->load();
    model.rescan(log.observer());
    // A file changed is its row changed in place.
    EXPECT_EQ(log.steps, (std::vector<std::string>{"changed 7 1"}));
    const size_t grown = *model.find(dir / "r7.mp3");
    EXPECT_EQ(model.rows()[grown].size, 10u);
    EXPECT_FALSE(model.rows()[grown].probe.has_value());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // takeDurations fills in the probes but moves no row, so the index found above stays good
    // through the loop.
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
    // Atomic because it is written on the scanning thread and read on this one.
    std::atomic<base::ThreadId> scanner{};
    ringtones::RingtoneFolder model(
        dir, [] {}, probe, {},
        [&] {
            // Stored before the signal, so that once the wait returns the test is sure to see it.
            scanner = std::this_thread::get_id();
            scanned.notify();
        });
    EXPECT_FALSE(model.scanned());
    // With no scan finished there is nothing to take in, and applyScan says so instead of waiting.
    EXPECT_FALSE(model.applyScan());
    model.scanLater();
    ASSERT_TRUE(scanned.waitFor(1));
    EXPECT_NE(scanner.load(), std::this_thread::get_id());
    EXPECT_TRUE(model.rows().empty());  // not taken in yet
    StepLog log;
    // The rows change only here, on the caller's thread, so whoever shows them never sees them
    // change in the middle of a read.
    EXPECT_TRUE(model.applyScan(log.observer()));
    EXPECT_TRUE(model.scanned());
    EXPECT_EQ(log.steps, std::vector<std::string>{"inserted 0 1"});
    EXPECT_EQ(names(model.rows()), std::vector<std::string>{"a.mp3"});
    // A finished scan is taken in once; a second call finds nothing left.
    EXPECT_FALSE(model.applyScan());
}

}  // namespace
