// A task's files in its folder: work files and records that are never made
// through a link, the modes of finished files, and the names they take.
#include "engine/task_files.h"
#include "engine/engine.h"
#include "engine/resume_record.h"
#include "engine/xldownload.h"
#include "engine_test_support.h"
#include "raw_http_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::contentOf;
using testsupport::filesIn;
using testsupport::randomBytes;
using testsupport::RawAnswer;
using testsupport::RawHttpServer;
using testsupport::RawRequest;
using testsupport::waitForEnd;

namespace {

// Keeps two levels of folder: tests put the files that must not be touched in the root and let the
// engine download into "down". A listing of the download folder then shows only what the tasks
// left and what the test planted there.
class TaskFiles : public ::testing::Test {
protected:
    const testsupport::TemporaryFolder temporary;  // first: it outlives what writes into it
    const fs::path root = temporary.path();
    const fs::path folder = temporary.folder("down");  // the download folder
    engine::EngineOptions options;

    void SetUp() override {
        options.transfer.stallTime = 2s;
        options.firstRetryWait = 20ms;
        options.minPiece = 256 * 1024;
    }

    // Waits until the task has received at least bytes.
    static void waitForBytes(engine::DownloadEngine& e, int32_t id, uint64_t bytes) {
        engine::TaskInfo info{};
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (e.query(id, info) == xlSuccess && info.receivedSize < bytes &&
               info.status != xlTaskFailed && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
    }
};

// A file served slowly with ranges and a validator.
RawHttpServer::Handler paced(const std::string& file) {
    // Holds the file by reference, so the string must outlive the server that uses this handler.
    // Over one connection, 4 MiB is 64 pieces and takes at least 320 ms.
    return [&file](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        a.pace = 5ms;
        return a;
    };
}

TEST_F(TaskFiles, ALinkPlantedAtAWorkFileNameIsNeverFollowed) {
    const std::string file = randomBytes(4u << 20, 31);
    RawHttpServer server(paced(file));
    // One round for each name a task uses beside its target: the work file, its record, and the
    // record's new version before it takes the record's name.
    for (const char* planted : {".t.bin.xltd", ".t.bin.xltd.rec", ".t.bin.xltd.rec.new"}) {
        const fs::path victim = root / "victim.txt";
        std::ofstream(victim) << "the user's own file";
        // The victim lies outside the download folder; a write through the link would show in its
        // content.
        fs::create_symlink(victim, folder / planted);
        const fs::path target = folder / "t.bin";
        {
            // Stopped half-way, it keeps what it can for a later task.
            engine::DownloadEngine first(options);
            int32_t id = 0;
            ASSERT_EQ(first.createTask(target, server.url("/f"), id), xlSuccess) << planted;
            waitForBytes(first, id, file.size() / 2);
            // The engine then goes out of scope, so the second one meets only what is on the disk.
            first.stop(id);
        }
        engine::DownloadEngine second(options);
        int32_t id = 0;
        ASSERT_EQ(second.createTask(target, server.url("/f"), id), xlSuccess) << planted;
        EXPECT_EQ(waitForEnd(second, id).status, xlTaskComplete) << planted;
        EXPECT_EQ(contentOf(target), file) << planted;
        EXPECT_EQ(contentOf(victim), "the user's own file") << planted;
        // Looks at the victim itself without following links: it must still be a plain file, not
        // something moved over it.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(victim))) << planted;
        // The planted link may stay or go; either is accepted. Any other name beside the target is
        // a leftover and fails the test.
        for (const auto& name : filesIn(folder))
            EXPECT_TRUE(name == "t.bin" || name == planted) << planted << ": left " << name;
        // remove() does not fail on a name that is already gone, so this holds whether or not the
        // link survived the round.
        fs::remove(folder / planted);
        fs::remove(target);
    }
}

TEST_F(TaskFiles, AFolderOrAFileOfOtherNamesAtTheWorkFileNameIsLeftAlone) {
    const std::string file = randomBytes(300000, 32);
    RawHttpServer server(
        [&](const RawRequest& request, int) { return testsupport::servedRange(request, file); });
    const fs::path victim = root / "victim.txt";
    std::ofstream(victim) << "the user's own file";
    // A second name for the victim's own data: writing to the work file's name, or truncating it,
    // would change the victim although no symbolic link is involved.
    fs::create_hard_link(victim, folder / ".h.bin.xltd");
    // A folder at the name cannot be opened as a work file, so this task too must find another
    // name to complete.
    fs::create_directory(folder / ".d.bin.xltd");
    engine::DownloadEngine e(options);
    for (const char* name : {"h.bin", "d.bin"}) {
        int32_t id = 0;
        ASSERT_EQ(e.createTask(folder / name, server.url("/f"), id), xlSuccess) << name;
        EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete) << name;
        // Both tasks must complete with the right bytes in spite of the blocked name; leaving the
        // obstacle alone is not enough.
        EXPECT_EQ(contentOf(folder / name), file) << name;
    }
    EXPECT_EQ(contentOf(victim), "the user's own file");
    EXPECT_TRUE(fs::is_directory(folder / ".d.bin.xltd"));
}

TEST_F(TaskFiles, EveryFinishedFileFollowsTheUmask) {
    // The second task to a target makes a work file of its own while the
    // first one holds the usual one.
    const std::string slow = randomBytes(4u << 20, 33);
    const std::string quick = randomBytes(100000, 34);
    RawHttpServer server([&](const RawRequest& request, int) {
        // The request line tells the two downloads apart: one server gives a quick file and a slow
        // one.
        if (request.head.rfind("GET /quick", 0) == 0)
            return testsupport::servedRange(request, quick);
        RawAnswer a = testsupport::servedRange(request, slow);
        a.pace = 20ms;
        return a;
    });
    // The umask belongs to the whole process and is read when a file is created, so it is set
    // before the engine starts and put back once both tasks are over. A mode of 0666 under 027
    // becomes 0640.
    const mode_t saved = ::umask(027);
    engine::DownloadEngine e(options);
    int32_t first = 0, second = 0;
    ASSERT_EQ(e.createTask(folder / "m.bin", server.url("/slow"), first), xlSuccess);
    // One received byte shows that the first task is under way, so the second one starts while the
    // first still runs.
    waitForBytes(e, first, 1);
    ASSERT_EQ(e.createTask(folder / "m.bin", server.url("/quick"), second), xlSuccess);
    EXPECT_EQ(waitForEnd(e, second).status, xlTaskComplete);
    // Stopped only after the second task has finished, so the two overlap for the whole of the
    // second download.
    e.stop(first);
    ::umask(saved);
    EXPECT_EQ(contentOf(folder / "m.bin"), quick);
    // 0640 is read and write for the owner and read for the group. Comparing all the permission
    // bits also catches one too many, and a file left at a private 0600.
    EXPECT_EQ(fs::status(folder / "m.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(TaskFiles, WorkFilesThatEndedTasksLeftGoAtTheNextStartForTheTarget) {
    const std::string file = randomBytes(300000, 35);
    RawHttpServer server(
        [&](const RawRequest& request, int) { return testsupport::servedRange(request, file); });
    // Each row is a file placed before the start. Those that look like this target's work files
    // and are not locked must go; the locked one and the two with other names must stay.
    struct Case {
        const char* name;
        const char* bytes;
        bool held;  // locked, as a running task holds its work file
        bool stays;
    } const cases[] = {
        {".t.bin.xltd", "", false, false},  // a killed task's, before its first byte
        {".t.bin.xltdAb12Cd", "", false, false},
        {".t.bin.xltdQw34Er", "some bytes", false, false},  // never resumable
        {".t.bin.xltdZx56Cv", "some bytes", true, true},
        {".t.bin.xltdAb12", "", false, true},    // not a work file's name
        {".o.bin.xltdAb12Cd", "", false, true},  // another target's
    };
    std::vector<int> held;
    std::vector<std::string> expected{"t.bin"};
    for (const auto& c : cases) {
        std::ofstream(folder / c.name) << c.bytes;
        if (c.held) {
            // flock belongs to this opening of the file, so it also shuts out the engine's own
            // opening of it in the same process. The descriptor must stay open until the checks
            // are done, as closing it gives up the lock.
            held.push_back(::open((folder / c.name).c_str(), O_RDWR | O_CLOEXEC));
            ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
        }
        if (c.stays) expected.push_back(c.name);
    }
    // The listing is compared as a whole and in order, so the expected names are sorted too. With
    // the download itself there are four.
    std::sort(expected.begin(), expected.end());
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "t.bin", server.url("/f"), id), xlSuccess);
    ASSERT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "t.bin"), file);
    EXPECT_EQ(filesIn(folder), expected);
    // Closed after the listing is checked, so the lock holds while the task starts and finishes.
    for (const int fd : held) ::close(fd);
}

TEST_F(TaskFiles, ACompletedFileTakesTheFirstNameThatIsFreeOrHoldsItsBytes) {
    const std::map<std::string, std::string> files{{"/a", randomBytes(200000, 36)},
                                                   {"/b", randomBytes(200000, 37)},
                                                   {"/c", randomBytes(100, 38)},
                                                   {"/older", "older ringtone"},
                                                   {"/tone", "another tone"}};
    RawHttpServer server([&](const RawRequest& request, int) {
        // Cuts the path out of the request line: "GET /a HTTP/1.1" from position 4 to the next
        // space is "/a". A path not in the map makes at() throw.
        const std::string path = request.head.substr(4, request.head.find(' ', 4) - 4);
        return testsupport::servedRange(request, files.at(path));
    });
    std::ofstream(folder / "t.mp3") << "older ringtone";
    std::ofstream(folder / "tone") << "a tone";
    const fs::path victim = root / "victim.txt";
    std::ofstream(victim) << "the user's own file";
    fs::create_symlink(victim, folder / "l.mp3");
    struct Step {
        const char* target;
        const char* path;
        const char* storedAs;
        bool plantLinkFirst = false;  // a link to the victim at "t (4).mp3"
    } const steps[] = {
        {"t.mp3", "/a", "t (2).mp3"},        // the name holds other bytes
        {"t.mp3", "/a", "t (2).mp3"},        // the same song again: no copy
        {"t.mp3", "/b", "t (3).mp3"},        // the first free number
        {"t.mp3", "/c", "t (5).mp3", true},  // a link is never the file's
        {"t.mp3", "/older", "t.mp3"},        // the name's own bytes
        {"tone", "/tone", "tone (2)"},       // no extension
        {"l.mp3", "/c", "l (2).mp3"},        // the target's name is a link
    };
    engine::DownloadEngine e(options);
    for (const Step& step : steps) {
        // Planted only now, since a link there from the start would not show that the number was
        // free until this step.
        if (step.plantLinkFirst) fs::create_symlink(victim, folder / "t (4).mp3");
        int32_t id = 0;
        ASSERT_EQ(e.createTask(folder / step.target, server.url(step.path), id), xlSuccess);
        ASSERT_EQ(waitForEnd(e, id).status, xlTaskComplete) << step.path;
        std::string stored;
        ASSERT_EQ(e.storedPath(id, stored), xlSuccess);
        // The task must report the name it really took, including when it made no new file because
        // an existing one holds the same bytes.
        EXPECT_EQ(stored, (folder / step.storedAs).string()) << step.path;
        EXPECT_EQ(contentOf(folder / step.storedAs), files.at(step.path)) << step.path;
    }
    EXPECT_EQ(contentOf(folder / "t.mp3"), "older ringtone");
    EXPECT_EQ(contentOf(folder / "tone"), "a tone");
    EXPECT_EQ(contentOf(victim), "the user's own file");
    // Seven steps leave five new files, as two of them find their bytes already there. The two
    // links are still listed, and no work file or record remains.
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"l (2).mp3", "l.mp3", "t (2).mp3", "t (3).mp3", "t (4).mp3",
                                        "t (5).mp3", "t.mp3", "tone", "tone (2)"}));
}

// A server without ranges or a validator: the record still tells how far
// the download is, for the download folder's list, and no later task goes on
// from it; a stopped task leaves nothing.
TEST_F(TaskFiles, ADownloadWithoutRangesOrValidatorKeepsARecordOfItsProgress) {
    const std::string file = randomBytes(1u << 20, 40);
    RawHttpServer server([&](const RawRequest&, int) {
        RawAnswer a;
        // Gives 200 and the whole file whatever range is asked, with no entity tag or date for a
        // later task to check against.
        a.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size());
        a.body = file;
        a.pace = 50ms;  // some 800 ms for the file
        return a;
    });
    // Far shorter than the download, so several records are due before the file is complete.
    options.recordInterval = 20ms;
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "plain.mp3", server.url("/p"), id), xlSuccess);
    std::optional<engine::ResumeRecord> record;
    // Waits at least 2 s in all before it gives up, longer than the paced body takes, and goes on
    // as soon as a record can be read.
    for (int i = 0; i < 2000 && !record; ++i) {
        record = engine::readResumeRecord(folder / ".plain.mp3.xltd.rec");
        if (!record) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(record) << "a record while the file comes";
    EXPECT_EQ(record->total, file.size());
    // The size of the done ranges is a count of bytes. It must lie strictly between nothing and
    // the whole file, which shows that the record was written on the way.
    EXPECT_GT(record->done.size(), 0u);
    EXPECT_LT(record->done.size(), file.size());
    EXPECT_TRUE(record->validator.empty()) << "nothing to go on from";
    e.stop(id);
    // Without a validator the bytes are of no use to a later task, so the stop must remove the
    // work file and the record as well.
    EXPECT_TRUE(filesIn(folder).empty());
}

// A hard link at the target's name to a file outside the folder is the
// other file's, even with the same bytes: the download takes a numbered name
// and the other file keeps its links.
TEST_F(TaskFiles, AHardLinkWithTheSameBytesIsNotTheDownloadsOwn) {
    const std::string file = randomBytes(150000, 39);
    RawHttpServer server(
        [&](const RawRequest& request, int) { return testsupport::servedRange(request, file); });
    const fs::path outside = root / "outside.mp3";
    std::ofstream(outside, std::ios::binary) << file;
    // Both names now lead to the same data, and that data equals what the server will send. A
    // comparison of bytes alone would take "X.mp3" for the download's own file.
    fs::create_hard_link(outside, folder / "X.mp3");
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "X.mp3", server.url("/x"), id), xlSuccess);
    ASSERT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    std::string stored;
    ASSERT_EQ(e.storedPath(id, stored), xlSuccess);
    EXPECT_EQ(stored, (folder / "X (2).mp3").string());
    EXPECT_TRUE(contentOf(folder / "X (2).mp3") == file);
    // Still 2: the outside name and "X.mp3". A count of 1 would mean that the name in the folder
    // had been replaced or removed.
    EXPECT_EQ(fs::hard_link_count(outside), 2u);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"X (2).mp3", "X.mp3"}));
}

TEST_F(TaskFiles, TwoEnginesFinishingTogetherKeepBothFilesOrOneOfTheSameBytes) {
    const std::string a = randomBytes(50000, 39), b = randomBytes(50000, 40);
    RawHttpServer server([&](const RawRequest& request, int) {
        return testsupport::servedRange(request, request.head.rfind("GET /a", 0) == 0 ? a : b);
    });
    for (int round = 0; round < 10; ++round) {
        // Even rounds fetch different files and must keep both; odd rounds fetch the same one and
        // must end with a single file.
        const bool same = round % 2 == 1;
        // Two engines in one process share no task list here; they meet only through the names in
        // the folder. Both are destroyed at the end of the round.
        engine::DownloadEngine first(options), second(options);
        int32_t one = 0, two = 0;
        ASSERT_EQ(first.createTask(folder / "t.bin", server.url("/a"), one), xlSuccess);
        ASSERT_EQ(second.createTask(folder / "t.bin", server.url(same ? "/a" : "/b"), two),
                  xlSuccess);
        ASSERT_EQ(waitForEnd(first, one).status, xlTaskComplete);
        ASSERT_EQ(waitForEnd(second, two).status, xlTaskComplete);
        std::string pathOne, pathTwo;
        ASSERT_EQ(first.storedPath(one, pathOne), xlSuccess);
        ASSERT_EQ(second.storedPath(two, pathTwo), xlSuccess);
        // Read through the path each engine reports, because which of the two gets the plain name
        // depends on timing.
        EXPECT_EQ(contentOf(pathOne), a) << round;
        EXPECT_EQ(contentOf(pathTwo), same ? a : b) << round;
        if (same) {
            EXPECT_EQ(pathOne, pathTwo) << round;
            EXPECT_EQ(filesIn(folder), std::vector<std::string>{"t.bin"}) << round;
        } else {
            EXPECT_NE(pathOne, pathTwo) << round;
            // The pair of names is fixed even though their owners are not: the loser takes the
            // number 2, and nothing else remains.
            EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"t (2).bin", "t.bin"})) << round;
        }
        fs::remove(folder / "t.bin");
        // In the odd rounds this file does not exist, and remove() then simply returns false.
        fs::remove(folder / "t (2).bin");
    }
}

TEST_F(TaskFiles, TwoProcessesFinishingTogetherKeepBothFiles) {
    const std::string a = randomBytes(100000, 41), b = randomBytes(100000, 42);
    RawHttpServer server([&](const RawRequest& request, int) {
        return testsupport::servedRange(request, request.head.rfind("GET /a", 0) == 0 ? a : b);
    });
    const fs::path target = folder / "p.bin";
    for (int round = 0; round < 5; ++round) {
        // FETCH_HELPER is a string literal that joins the one after it. The quotes keep the target
        // as one word for the shell, and 2>&1 sends error text into the same pipe, so a failed
        // fetch shows up where the path is expected.
        FILE* one = ::popen(
            (std::string(FETCH_HELPER " '") + target.string() + "' " + server.url("/a") + " 2>&1")
                .c_str(),
            "r");
        // Started before anything is read from the first, so that both processes run at the same
        // time.
        FILE* two = ::popen(
            (std::string(FETCH_HELPER " '") + target.string() + "' " + server.url("/b") + " 2>&1")
                .c_str(),
            "r");
        ASSERT_TRUE(one && two);
        char pathOne[4096] = {}, pathTwo[4096] = {};
        // Waits until the helper has written a line or ended; the line is the path it stored the
        // file at.
        ASSERT_NE(std::fgets(pathOne, sizeof pathOne, one), nullptr);
        ASSERT_NE(std::fgets(pathTwo, sizeof pathTwo, two), nullptr);
        // pclose waits for the process and gives its exit status, so both have ended before the
        // folder is looked at.
        EXPECT_EQ(::pclose(one), 0);
        EXPECT_EQ(::pclose(two), 0);
        // Drops the line end that fgets keeps; with no line end, strcspn gives the full length and
        // the text stays whole.
        const std::string first(pathOne, std::strcspn(pathOne, "\n"));
        const std::string second(pathTwo, std::strcspn(pathTwo, "\n"));
        EXPECT_NE(first, second) << round;
        EXPECT_EQ(contentOf(first), a) << round;
        EXPECT_EQ(contentOf(second), b) << round;
        // Across processes too, one gets the plain name and the other the number 2, with no work
        // files left by either.
        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"p (2).bin", "p.bin"})) << round;
        fs::remove(folder / "p.bin");
        fs::remove(folder / "p (2).bin");
    }
}

}  // namespace
