// The download engine against loopback servers.
#include "engine/engine.h"
#include "engine/resume_record.h"
#include "engine/xldownload.h"
#include "engine_test_support.h"
#include "loopback_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::contentOf;
using testsupport::filesIn;
using testsupport::randomBytes;
using testsupport::waitForEnd;

namespace {

// The lines of a file that begin with prefix.
std::vector<std::string> linesOf(const fs::path& path, std::string_view prefix) {
    std::ifstream in(path);
    std::vector<std::string> found;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // file that cannot be opened gives no lines and no error, so a log that was never written
    // counts as zero matches.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// Serves HTTP from a loopback server into a temporary folder. Each test builds its own engine as a
// local, so the engine is destroyed before the server, the folder and the log members it uses.
// Options have to be changed before that engine is built from them.
class Engine : public ::testing::Test {
protected:
    const testsupport::TemporaryFolder temporary;  // first: it outlives what writes into it
    // Declared before server because the handlers read it by way of this: it has to exist before
    // the first request and outlive the last one.
    const std::string body = randomBytes(3'000'000);
    testsupport::LoopbackServer server{[this](httplib::Server& s) {
        s.Get("/file.bin", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(body, "application/octet-stream");
        });
        s.Get("/moved",
              [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/file.bin"); });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("<html>not found</html>", "text/html");
        });
        s.Get("/cut", [](const httplib::Request&, httplib::Response& r) {
            // The response promises 100000 bytes but the provider gives up half way: calls at
            // offsets 0, 10000, 20000, 30000 and 40000 send 10000 bytes each, and the call at
            // 50000 drops the connection. The client can tell from the promised length that the
            // body is short.
            r.set_content_provider(100000, "application/octet-stream",
                                   [](size_t offset, size_t, httplib::DataSink& sink) {
                                       if (offset >= 50000) return false;  // drops the connection
                                       const std::string chunk(10000, 'x');
                                       sink.write(chunk.data(), chunk.size());
                                       return true;
                                   });
        });
        s.Get("/stall", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(100000, "application/octet-stream",
                                   [](size_t offset, size_t, httplib::DataSink& sink) {
                                       // The first call sends four bytes, then the next one stays
                                       // silent for 2.5 s. That has to remain longer than the
                                       // stallTime of 1 s set in SetUp, so that the client gives
                                       // up on the silence before the server closes.
                                       if (offset > 0) {
                                           std::this_thread::sleep_for(2500ms);
                                           return false;
                                       }
                                       sink.write("abcd", 4);
                                       return true;
                                   });
        });
    }};
    const fs::path folder = temporary.path();
    engine::EngineOptions options;
    std::mutex logMutex;
    std::vector<std::string> logLines;

    // How many lines of the engine's log begin with prefix.
    long logLinesWith(const std::string& prefix) {
        // The log callbacks append under this same mutex, so lines can still arrive while a test
        // counts.
        std::lock_guard lock(logMutex);
        return std::count_if(logLines.begin(), logLines.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    void SetUp() override {
        // Short times keep the failing cases to a few seconds: a stalled task makes one attempt
        // and two retries of about 1 s each. The value of retries is repeated in the case table of
        // FailuresLeaveNoFileAndSpareAnOlderOne, so the two change together.
        options.transfer.stallTime = 1s;
        options.firstRetryWait = 20ms;
        options.retries = 2;
    }
};

TEST_F(Engine, ACompleteDownloadHasTheRightBytes) {
    engine::DownloadEngine e(options);
    int32_t id = 0;
    // The name mixes non-ASCII characters with a space, so the path has to reach the disk
    // unchanged.
    const fs::path target = folder / "铃声 one.mp3";
    ASSERT_EQ(e.createTask(target, server.url("/file.bin"), id), xlSuccess);
    std::vector<int32_t> seen;
    const engine::TaskInfo info = waitForEnd(e, id, 20s, &seen);
    EXPECT_EQ(info.status, xlTaskComplete);
    EXPECT_EQ(info.totalSize, body.size());
    EXPECT_EQ(info.receivedSize, body.size());
    EXPECT_EQ(contentOf(target), body);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"铃声 one.mp3"})
        << "no temporary file left";
    EXPECT_EQ(seen.back(), xlTaskComplete);
    // The bare numbers pin the set of status values a caller may see on the way, so a renumbered
    // or added status fails here.
    for (int32_t status : seen)
        EXPECT_TRUE(status == 1 || status == 0 || status == 2 || status == 11);
}

TEST_F(Engine, ARedirectIsFollowed) {
    engine::DownloadEngine e(options);
    int32_t id = 0;
    // The redirect names only a path, /file.bin, so it has to be resolved against the address of
    // the request. The saved name still comes from the target given here, not from either address.
    ASSERT_EQ(e.createTask(folder / "a.bin", server.url("/moved"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "a.bin"), body);
}

// A failure ends by the engine's own decision, told in its log: a missing
// file at once, a cut or a stalled transfer once its retries are spent.
TEST_F(Engine, FailuresLeaveNoFileAndSpareAnOlderOne) {
    // Set before the engines below are built, since each takes its options at construction.
    options.log = [this](std::string_view line) {
        std::lock_guard lock(logMutex);
        logLines.emplace_back(line);
    };
    // A 404 is final and expects no retry line, while the two broken transfers expect as many as
    // options.retries allows.
    struct Case {
        const char* path;
        long retries;
        const char* failure;  // how the log says it failed
    } const cases[] = {{"/missing", 0, "failed: status 404"},
                       {"/cut", 2, "failed: out of retries"},
                       {"/stall", 2, "failed: out of retries"}};
    for (const auto& c : cases) {
        // A new engine for each case, but logLines is not cleared between them. The counts below
        // therefore rely on task ids that differ from one engine to the next; a repeated id would
        // add the lines of an earlier case.
        engine::DownloadEngine e(options);
        const fs::path target = folder / "kept.mp3";
        // The temporary stream is closed at the end of this statement, so the older content is on
        // disk before the task starts.
        std::ofstream(target) << "older ringtone";
        int32_t id = 0;
        ASSERT_EQ(e.createTask(target, server.url(c.path), id), xlSuccess);
        EXPECT_EQ(waitForEnd(e, id).status, xlTaskFailed) << c.path;
        // The colon and space close the id, so that the prefix for task 1 does not also match the
        // lines of task 10.
        const std::string task = "task " + std::to_string(id) + ": ";
        EXPECT_EQ(logLinesWith(task + "retries "), c.retries) << c.path;
        EXPECT_EQ(logLinesWith(task + c.failure), 1) << c.path;
        EXPECT_EQ(contentOf(target), "older ringtone") << c.path;
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"kept.mp3"}) << c.path;
    }
}

TEST_F(Engine, ACompletedDownloadNeverReplacesAnOlderFile) {
    engine::DownloadEngine e(options);
    std::ofstream(folder / "x.bin") << "old";
    int32_t id = 0;
    // The name is already taken, yet the task is accepted and completes. The number goes before
    // the extension, x.bin becoming x (2).bin, so the requested path still holds the old content
    // afterwards.
    ASSERT_EQ(e.createTask(folder / "x.bin", server.url("/file.bin"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "x.bin"), "old");
    EXPECT_EQ(contentOf(folder / "x (2).bin"), body);
}

TEST_F(Engine, AStoppedTaskLeavesNoFile) {
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "s.bin", server.url("/stall"), id), xlSuccess);
    engine::TaskInfo info{};
    // Polls for at most 400 times 5 ms, about 2 s, and ends early once bytes are counted or the
    // query is refused. /stall sends four bytes and then goes silent, which is why the count below
    // can be exact.
    for (int i = 0; i < 400 && e.query(id, info) == xlSuccess && info.receivedSize == 0; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(info.receivedSize, 4u);
    e.stop(id);
    // A stop is reported with the same status as a failed transfer, so a caller cannot tell the
    // two apart by status alone.
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskFailed);
    // Holds for this transfer, not for stopped tasks in general: the FTP test with REST expects a
    // later engine to carry on from the bytes a stopped task had received.
    EXPECT_TRUE(filesIn(folder).empty());
}

TEST_F(Engine, TaskCreationRefusals) {
    engine::DownloadEngine e(options);
    int32_t id = 0;
    EXPECT_EQ(e.createTask(folder / "a", "gopher://127.0.0.1/x", id), xlUnsupportedProtocol);
    EXPECT_EQ(e.createTask(folder / "a", "file:///etc/passwd", id), xlUnsupportedProtocol);
    // This text also holds a space, but the answer is about the protocol: the scheme is judged
    // before the characters. With a known scheme, a space gives xlInvalidArgument, as a later test
    // checks.
    EXPECT_EQ(e.createTask(folder / "a", "no address", id), xlUnsupportedProtocol);
    // A path that ends in a slash has an empty file name; the next check gives an existing
    // directory as the target instead. Both have to be refused before a transfer starts.
    EXPECT_EQ(e.createTask((folder / "dir").string() + "/", server.url("/file.bin"), id),
              xlNoFileName);
    EXPECT_EQ(e.createTask(folder.string(), server.url("/file.bin"), id), xlNoFileName);
    // A regular file stands where the parent directory of the next target would have to be. It
    // must not be removed to make room, which the check after the refusal confirms.
    std::ofstream(folder / "plain") << "a file in the way";
    EXPECT_EQ(e.createTask(folder / "plain" / "a.mp3", server.url("/file.bin"), id),
              xlCannotCreateDirectory);
    EXPECT_TRUE(fs::is_regular_file(folder / "plain"));
    engine::TaskInfo info{};
    EXPECT_EQ(e.query(999, info), xlNoSuchTask);
}

// An address that holds a space or a control byte is refused at once, not
// tried and retried; a name with CR/LF still makes one line of the log each.
TEST_F(Engine, AnAddressWithASpaceOrAControlByteIsRefusedAndTheLogStaysOneLineEach) {
    // The callback holds references to these two, so they are declared before the engine and
    // outlive it.
    std::mutex mutex;
    std::vector<std::string> lines;
    options.log = [&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    };
    engine::DownloadEngine e(options);
    const std::string good = server.url("/file.bin");
    for (const std::string& address :
         {server.url("/a b.mp3"), good + "\r\nX-Injected: 1", good + "\n", good + "\t",
          good + "\x7f", good + " ", std::string("http:// 127.0.0.1/x"), std::string("http://"),
          std::string("ftp://\r\n/x")}) {
        int32_t id = 0;
        EXPECT_EQ(e.createTask(folder / "a.bin", address, id), xlInvalidArgument) << address;
    }
    EXPECT_TRUE(filesIn(folder).empty());
    int32_t id = 0;
    // The raw control bytes are legal in the file name and stay in it on disk; only the log shows
    // them escaped.
    const fs::path target = folder / "two\r\nlines\x1b[31m.bin";
    ASSERT_EQ(e.createTask(target, good, id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(contentOf(target) == body);
    // Declared after the engine, so it is released before the engine is destroyed. Otherwise a
    // line logged during that destruction would wait on this lock for good.
    std::lock_guard lock(mutex);
    ASSERT_FALSE(lines.empty());
    bool named = false;
    for (const std::string& line : lines) {
        // The cast matters where char is signed: bytes of 0x80 and above would be negative there
        // and pass for control bytes.
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        })) << line;
        // The doubled backslashes look for literal text: the byte 0x0d appears as a backslash
        // followed by x0d. The printable [31m after the escape byte stays as it is.
        named = named || line.find("two\\x0d\\x0alines\\x1b[31m.bin") != std::string::npos;
    }
    EXPECT_TRUE(named) << "the name is in the log, escaped";
}

TEST_F(Engine, AMissingDirectoryIsCreated) {
    engine::DownloadEngine e(options);
    int32_t id = 0;
    // Two levels are missing here, so creating only the last directory would not be enough.
    ASSERT_EQ(e.createTask(folder / "铃声下载目录" / "deep" / "a.bin", server.url("/file.bin"), id),
              xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(fs::file_size(folder / "铃声下载目录" / "deep" / "a.bin"), body.size());
}

TEST_F(Engine, TooManyTasksAreRefused) {
    options.maxTasks = 2;
    engine::DownloadEngine e(options);
    int32_t id = 0;
    // /stall keeps the first two tasks unfinished, through the stall and the retries, so both
    // still count when the third is asked for. They are still running when the test ends, and the
    // engine is destroyed with them.
    ASSERT_EQ(e.createTask(folder / "1", server.url("/stall"), id), xlSuccess);
    ASSERT_EQ(e.createTask(folder / "2", server.url("/stall"), id), xlSuccess);
    EXPECT_EQ(e.createTask(folder / "3", server.url("/stall"), id), xlTooManyTasks);
}

TEST_F(Engine, FtpDownloadsComplete) {
    const fs::path served = folder / "served";
    fs::create_directories(served);
    std::ofstream(served / "tone.wav", std::ios::binary) << body;
    const std::string command = "/usr/bin/python3 " FTP_SERVER_SCRIPT " " + served.string() + " 20";
    FILE* process = ::popen(command.c_str(), "r");
    ASSERT_NE(process, nullptr);
    int port = 0;
    // Reading the port blocks until the script has printed it, so no address is built before the
    // server has reported one.
    ASSERT_EQ(std::fscanf(process, "%d", &port), 1);

    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "got.wav",
                           "ftp://127.0.0.1:" + std::to_string(port) + "/tone.wav", id),
              xlSuccess);
    const engine::TaskInfo info = waitForEnd(e, id);
    EXPECT_EQ(info.status, xlTaskComplete);
    EXPECT_EQ(info.totalSize, body.size());
    EXPECT_EQ(contentOf(folder / "got.wav"), body);
    ::pclose(process);
}

TEST_F(Engine, AnFtpDownloadStoppedHalfWayGoesOnWithRest) {
    const fs::path served = folder / "served";
    fs::create_directories(served);
    std::ofstream(served / "tone.wav", std::ios::binary) << body;
    const fs::path rests = folder / "rests.log";
    const std::string command = "/usr/bin/python3 " FTP_SERVER_SCRIPT " " + served.string() +
                                " 8 1000000 " + rests.string();
    FILE* process = ::popen(command.c_str(), "r");
    ASSERT_NE(process, nullptr);
    int port = 0;
    ASSERT_EQ(std::fscanf(process, "%d", &port), 1);
    const std::string address = "ftp://127.0.0.1:" + std::to_string(port) + "/tone.wav";
    const fs::path target = folder / "got.wav";

    uint64_t kept = 0;
    {
        // The inner scope destroys the first engine before the second is built. The second can
        // then learn of the earlier transfer only from what was left on disk.
        engine::DownloadEngine first(options);
        int32_t id = 0;
        ASSERT_EQ(first.createTask(target, address, id), xlSuccess);
        engine::TaskInfo info{};
        // Waits at most 6000 times 5 ms, 30 s, for 500000 of the 3000000 bytes. A failed task ends
        // the wait early, and the assertion below then reports it.
        for (int i = 0; i < 6000 && first.query(id, info) == xlSuccess &&
                        info.status != xlTaskFailed && info.receivedSize < 500000;
             ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_GE(info.receivedSize, 500000u) << "half way within 30 s";
        first.stop(id);
        // A stopped task can still be queried. Its count has to be final once stop returns,
        // because it is compared below with the exact offset the next engine asks for.
        ASSERT_EQ(first.query(id, info), xlSuccess);
        kept = info.receivedSize;
    }
    // With nothing kept there would be no REST to look for, and with the whole file kept there
    // would be nothing left to fetch.
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, body.size());
    engine::DownloadEngine second(options);
    int32_t id = 0;
    ASSERT_EQ(second.createTask(target, address, id), xlSuccess);
    EXPECT_EQ(waitForEnd(second, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(target), body);
    // If the first engine kept 1200000 bytes, the log must hold the single line REST 1200000. A
    // start from zero would leave no such line, and a further resumed request would add another.
    EXPECT_EQ(linesOf(rests, "REST "), std::vector<std::string>{"REST " + std::to_string(kept)})
        << "one REST, where the first stopped";
    ::pclose(process);
}

// An FTP file that its record says is whole, over a work file of zeros: the
// pieces asked for again do not match, and the file is fetched again.
TEST_F(Engine, AnFtpRecordThatSaysTheFileIsWholeIsCheckedAgainstTheServer) {
    const fs::path served = folder / "served";
    fs::create_directories(served);
    std::ofstream(served / "tone.wav", std::ios::binary) << body;
    struct stat info {};
    ASSERT_EQ(::stat((served / "tone.wav").c_str(), &info), 0);
    const std::string command = "/usr/bin/python3 " FTP_SERVER_SCRIPT " " + served.string() + " 20";
    FILE* process = ::popen(command.c_str(), "r");
    ASSERT_NE(process, nullptr);
    int port = 0;
    ASSERT_EQ(std::fscanf(process, "%d", &port), 1);
    const std::string address = "ftp://127.0.0.1:" + std::to_string(port) + "/tone.wav";
    // The work file is the target's name with a dot before it and .xltd after it, and the record
    // adds .rec. These names have to stay in step with the engine's: files under other names would
    // be ignored, and the test would pass without checking anything.
    std::ofstream(folder / ".got.wav.xltd", std::ios::binary) << std::string(body.size(), '\0');
    // Size and modification time are those of the file being served, so the record looks current.
    // With a stale time the engine could discard it for that reason alone, and the comparison of
    // contents would go untested.
    engine::ResumeRecord record{address, body.size(), "time " + std::to_string(info.st_mtime), {}};
    // One range over the full size marks each byte as done, although the work file holds only
    // zeros.
    record.done.add({0, body.size()});
    ASSERT_TRUE(engine::writeResumeRecord(folder / ".got.wav.xltd.rec", record));
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "got.wav", address, id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_TRUE(contentOf(folder / "got.wav") == body);
    ::pclose(process);
}

TEST_F(Engine, AnFtpAddressOfAFolderNeverSavesItsListing) {
    const fs::path served = folder / "served";
    fs::create_directories(served / "pub");
    std::ofstream(served / "pub" / "a.txt") << "in the folder";
    std::ofstream(served / "f.bin", std::ios::binary) << body;
    const std::string command = "/usr/bin/python3 " FTP_SERVER_SCRIPT " " + served.string() + " 30";
    FILE* process = ::popen(command.c_str(), "r");
    ASSERT_NE(process, nullptr);
    int port = 0;
    ASSERT_EQ(std::fscanf(process, "%d", &port), 1);
    const std::string site = "ftp://127.0.0.1:" + std::to_string(port);

    engine::DownloadEngine e(options);
    // These reach the folder in different ways: a fragment or query mark after the slash, a type
    // suffix, and an escaped slash. The last one names a real file but asks for a listing of it
    // with type=d, and has to fail as well.
    for (const char* path :
         {"/pub/#x", "/pub/?x", "/pub;type=d", "/pub/;type=a", "/pub%2F", "/f.bin;type=d"}) {
        int32_t id = 0;
        // Creation accepts these addresses; the failure comes from the task itself, so the status
        // has to be awaited.
        ASSERT_EQ(e.createTask(folder / "listing.txt", site + path, id), xlSuccess) << path;
        EXPECT_EQ(waitForEnd(e, id).status, xlTaskFailed) << path;
        EXPECT_FALSE(fs::exists(folder / "listing.txt")) << path;
    }
    // The file itself is fetched (and the server ends once it has sent it).
    int32_t id = 0;
    // Run on the same engine and server, this shows that the failures above came from the
    // addresses and not from a server that was down.
    ASSERT_EQ(e.createTask(folder / "f.bin", site + "/f.bin", id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "f.bin"), body);
    ::pclose(process);
}

// A file that the FTP server does not have, or in a folder it does not
// have: its 550 ends the task at once, failed as an HTTP 404 does, after the
// one attempt, with one line that says why.
TEST_F(Engine, AFileMissingOnAnFtpServerFailsAtOnce) {
    const fs::path served = folder / "served";
    fs::create_directories(served);
    std::ofstream(served / "tone.wav", std::ios::binary) << "a tone";
    const fs::path commands = folder / "commands.log";
    const std::string command =
        "/usr/bin/python3 " FTP_SERVER_SCRIPT " " + served.string() + " 30 0 " + commands.string();
    FILE* process = ::popen(command.c_str(), "r");
    ASSERT_NE(process, nullptr);
    int port = 0, pid = 0;
    // The script prints its own process id after the port. popen gives only a stream, so this is
    // how the test can signal the server at the end.
    ASSERT_EQ(std::fscanf(process, "%d %d", &port, &pid), 2);
    const std::string site = "ftp://127.0.0.1:" + std::to_string(port);
    options.log = [this](std::string_view line) {
        std::lock_guard lock(logMutex);
        logLines.emplace_back(line);
    };
    {
        // The engine is gone at the end of this block, so the folder is listed only after its work
        // has ended.
        engine::DownloadEngine e(options);
        // The two paths fail at different steps: a file missing from the root is refused at SIZE,
        // a missing folder already at CWD. The commands differ, so one log can serve both cases
        // without mixing their counts.
        struct Case {
            const char* path;
            const char* refused;  // the command the server refuses, once an attempt
        } const cases[] = {
            {"/missing.wav", "SIZE missing.wav"},
            {"/gone/tone.wav", "CWD gone"},
        };
        for (const Case& c : cases) {
            int32_t id = 0;
            ASSERT_EQ(e.createTask(folder / "got.wav", site + c.path, id), xlSuccess);
            const engine::TaskInfo info = waitForEnd(e, id, 10s);
            EXPECT_EQ(info.status, xlTaskFailed) << c.path;
            EXPECT_EQ(info.receivedSize, 0u) << c.path;
            EXPECT_EQ(linesOf(commands, c.refused).size(), 1u) << c.path << ": one attempt";
            const std::string task = "task " + std::to_string(id) + ": ";
            EXPECT_EQ(logLinesWith(task + "failed: FTP reply 550: "), 1) << c.path;
            EXPECT_EQ(logLinesWith(task + "retries"), 0) << c.path;
        }
    }
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"commands.log", "served"}))
        << "nothing is left of the failed tasks";
    // No file is sent in this test, so the server is interrupted to let pclose, which waits for
    // it, return. The check on pid matters because kill with zero or a negative number signals a
    // group of processes.
    if (pid > 0) ::kill(pid, SIGINT);
    ::pclose(process);
}

}  // namespace
