// The engine's connections against loopback servers that count them, check
// their ranges, lie about them, cut them, or never answer: splitting, the
// checks of every answer, retries, resuming, and a bounded shutdown.
#include "engine/byte_ranges.h"
#include "engine/engine.h"
#include "engine/resume_record.h"
#include "engine/xldownload.h"
#include "engine_test_support.h"
#include "raw_ftp_server.h"
#include "raw_http_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// The bytes a request's Range asks for, in a file of total bytes.
uint64_t askedBytes(const RawRequest& request, uint64_t total) {
    const auto range = request.range();
    if (!range) return total;
    return std::min(range->second.value_or(total - 1), total - 1) - range->first + 1;
}

class Connections : public ::testing::Test {
protected:
    const testsupport::TemporaryFolder temporary;  // first: it outlives what writes into it
    const fs::path folder = temporary.path();
    engine::EngineOptions options;
    std::mutex logMutex;
    std::vector<std::string> logLines;

    // The engine's log, kept for logLinesWith.
    void keepLog() {
        options.log = [this](std::string_view line) {
            std::lock_guard lock(logMutex);
            logLines.emplace_back(line);
        };
    }
    // How many lines of the engine's log begin with prefix.
    long logLinesWith(const std::string& prefix) {
        std::lock_guard lock(logMutex);
        return std::count_if(logLines.begin(), logLines.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    void SetUp() override {
        options.transfer.stallTime = 2s;
        options.firstRetryWait = 20ms;
        options.minPiece = 256 * 1024;
    }
};

TEST_F(Connections, AFileThatServesRangesIsSplitAcrossConnections) {
    const std::string file = randomBytes(8u << 20);
    RawHttpServer server([&](const RawRequest& request, int) {
        RawAnswer answer = testsupport::servedRange(request, file);
        answer.pace = 2ms;  // about 30 MB/s a connection
        return answer;
    });
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "split.bin", server.url("/f"), id), xlSuccess);
    const engine::TaskInfo info = waitForEnd(e, id);
    ASSERT_EQ(info.status, xlTaskComplete);
    EXPECT_EQ(info.totalSize, file.size());
    EXPECT_EQ(contentOf(folder / "split.bin"), file);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"split.bin"});
    const auto requests = server.requests();
    EXPECT_GE(requests.size(), 4u) << "several connections";
    EXPECT_LE(requests.size(), 40u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=0-") << "the first asks for the whole file";
    uint64_t asked = 0;
    for (const auto& request : requests) {
        ASSERT_TRUE(request.range()) << request.head;
        EXPECT_LT(request.range()->first, file.size());
        asked += askedBytes(request, file.size());
    }
    EXPECT_GE(asked, file.size());
}

TEST_F(Connections, WhateverTheServerSaysTheFileIsExactOrTheTaskFailsCleanly) {
    const std::string file = randomBytes(3u << 20, 11);
    using Handler = std::function<RawAnswer(const RawRequest&, int)>;
    auto whole = [&] {
        RawAnswer a;
        a.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size());
        a.body = file;
        return a;
    };
    struct Case {
        const char* what;
        Handler handler;
        bool completes;
    } const cases[] = {
        {"ranges ignored: always 200", [&](const RawRequest&, int) { return whole(); }, true},
        {"another range than asked, then the whole file when asked plainly",
         [&](const RawRequest& request, int number) {
             if (!request.range()) return whole();
             RawAnswer a = testsupport::servedRange(request, file);
             if (number > 0) {  // later connections are offered the first bytes instead
                 a.head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/" +
                          std::to_string(file.size()) + "\r\nContent-Length: 100\r\nETag: \"v1\"";
                 a.body = file.substr(0, 100);
             }
             a.pace = 2ms;
             return a;
         },
         true},
        {"another total on a later connection",
         [&](const RawRequest& request, int number) {
             if (!request.range()) return whole();
             RawAnswer a = testsupport::servedRange(request, file);
             if (number > 0) {
                 const auto at = a.head.find("/" + std::to_string(file.size()));
                 a.head.replace(at, std::to_string(file.size()).size() + 1, "/999999999");
             }
             a.pace = 2ms;
             return a;
         },
         true},
        {"another validator on a later connection",
         [&](const RawRequest& request, int number) {
             RawAnswer a =
                 testsupport::servedRange(request, file, number > 0 ? "\"v2\"" : "\"v1\"");
             if (!request.range())
                 a.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size());
             a.pace = 2ms;
             return a;
         },
         true},
        {"a range nobody asked for",
         [&](const RawRequest&, int) {
             RawAnswer a;
             a.head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-99/" +
                      std::to_string(file.size()) + "\r\nContent-Length: 95";
             a.body = file.substr(5, 95);
             return a;
         },
         false},
        {"two different lengths",
         [&](const RawRequest&, int) {
             RawAnswer a = whole();
             a.head += "\r\nContent-Length: 10";
             return a;
         },
         false},
    };
    for (const auto& c : cases) {
        RawHttpServer server(c.handler);
        engine::DownloadEngine e(options);
        const fs::path target = folder / "liar.bin";
        fs::remove(target);
        int32_t id = 0;
        ASSERT_EQ(e.createTask(target, server.url("/f"), id), xlSuccess) << c.what;
        const engine::TaskInfo info = waitForEnd(e, id);
        if (c.completes) {
            EXPECT_EQ(info.status, xlTaskComplete) << c.what;
            EXPECT_EQ(contentOf(target), file) << c.what;
        } else {
            EXPECT_EQ(info.status, xlTaskFailed) << c.what;
            EXPECT_FALSE(fs::exists(target)) << c.what;
        }
        for (const auto& name : filesIn(folder))
            EXPECT_EQ(name, "liar.bin") << c.what << ": left " << name;
        fs::remove(target);
    }
}

TEST_F(Connections, ACutConnectionGoesOnFromWhereItStopped) {
    const std::string file = randomBytes(1u << 20, 3);
    RawHttpServer server([&](const RawRequest& request, int number) {
        RawAnswer a = testsupport::servedRange(request, file);
        if (number == 0) a.cutAfter = 300000;
        return a;
    });
    options.minPiece = file.size();  // one share, so that the cut one is the only one
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "cut.bin", server.url("/f"), id), xlSuccess);
    ASSERT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "cut.bin"), file);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=300000-" + std::to_string(file.size() - 1));
}

TEST_F(Connections, RetriesGoOnWhileEveryAttemptBringsBytes) {
    const std::string file = randomBytes(2u << 20, 6);
    RawHttpServer server([&](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        a.cutAfter = 300000;  // every connection
        return a;
    });
    options.retries = 2;
    options.minPiece = file.size();  // one share, cut seven times
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "cuts.bin", server.url("/f"), id), xlSuccess);
    ASSERT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "cuts.bin"), file);
    EXPECT_EQ(server.connections(), 7);
}

TEST_F(Connections, AServerThatCutsTheSameFirstBytesRunsOutOfRetries) {
    // Without ranges each attempt starts again at byte 0 and brings nothing
    // that the task did not have before.
    const std::string file = randomBytes(1u << 20, 7);
    RawHttpServer server([&](const RawRequest&, int) {
        RawAnswer a;
        a.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size());
        a.body = file;
        a.cutAfter = 100000;
        return a;
    });
    options.retries = 2;
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "same.bin", server.url("/f"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id, 10s).status, xlTaskFailed);
    EXPECT_EQ(server.connections(), 3);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

TEST_F(Connections, ATaskThatDoesNotCompleteWithinItsTimeLimitFailsAndCanBeResumed) {
    const std::string file = randomBytes(8u << 20, 10);
    RawHttpServer server([&](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        a.pace = 100ms;  // 640 KiB a second: some 13 s for the file
        return a;
    });
    options.connectionsPerTask = 1;
    options.taskTimeLimit = 1s;
    keepLog();
    engine::DownloadEngine e(options);
    int32_t id = 0;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(e.createTask(folder / "slow.bin", server.url("/f"), id), xlSuccess);
    const engine::TaskInfo info = waitForEnd(e, id);
    EXPECT_EQ(info.status, xlTaskFailed);
    // Not before its limit (a busy machine only makes it later), and for
    // that reason, with only part of the file.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
    const std::string task = "task " + std::to_string(id) + ": ";
    EXPECT_EQ(logLinesWith(task + "failed: not complete within its time limit"), 1);
    EXPECT_EQ(logLinesWith(task + "failed: "), 1);
    EXPECT_GT(info.receivedSize, 0u);
    EXPECT_LT(info.receivedSize, file.size());
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{".slow.bin.xltd", ".slow.bin.xltd.rec"}));
}

TEST_F(Connections, AnAnswerWhoseHeadersNeverEndIsGivenUp) {
    // One header line every 200 ms, and never the end of the head.
    RawHttpServer dripping([](const RawRequest&, int) {
        RawAnswer a;
        a.head = "HTTP/1.1 200 OK\r\nContent-Length: 100";
        a.dripHeaders = 200ms;
        return a;
    });
    // A body that takes longer than the head may is no matter.
    const std::string file = randomBytes(1u << 20, 12);
    RawHttpServer slowBody([&](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        a.pace = 100ms;
        return a;
    });
    options.transfer.stallTime = 20s;  // far beyond the time for the head
    options.headerTime = 1s;
    options.retries = 1;
    options.connectionsPerTask = 1;
    keepLog();
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "drip.bin", dripping.url("/f"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskFailed);
    // Given up for its head each time, not for a stall nor by the server.
    const std::string task = "task " + std::to_string(id) + ": ";
    EXPECT_EQ(logLinesWith(task + "retries 0- (no answer within the header time)"), 1);
    EXPECT_EQ(logLinesWith(task + "failed: out of retries for 0-, the last no answer within the "
                                  "header time"),
              1);
    EXPECT_EQ(dripping.connections(), 2) << "asked once more";
    ASSERT_EQ(e.createTask(folder / "slow.bin", slowBody.url("/f"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "slow.bin"), file);
}

TEST_F(Connections, ServerErrorsAreRetriedAndNotFoundFailsAtOnce) {
    const std::string file = randomBytes(100000, 5);
    RawHttpServer busy([&](const RawRequest& request, int number) {
        if (number < 2)
            return RawAnswer{
                "HTTP/1.1 503 Busy\r\nRetry-After: 0\r\nContent-Length: 0", "", {}, {}, false};
        return testsupport::servedRange(request, file);
    });
    RawHttpServer missing([&](const RawRequest&, int) {
        return RawAnswer{"HTTP/1.1 404 Not Found\r\nContent-Length: 9", "not found", {}, {}, false};
    });
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "busy.bin", busy.url("/f"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "busy.bin"), file);
    EXPECT_EQ(busy.connections(), 3);
    ASSERT_EQ(e.createTask(folder / "missing.bin", missing.url("/f"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskFailed);
    EXPECT_EQ(missing.connections(), 1) << "no retry of a 404";
}

// An FTP server's refusals as libcurl reports them: one that says the file
// or its folder is not there or not allowed fails the task on its first
// attempt; a passing one is asked again until the tries run out. One engine
// takes every case, so that later ones end while libcurl closes the idle
// connections to the servers of earlier ones.
TEST_F(Connections, AnFtpRefusalFailsAtOnceOnlyWhenItIsForGood) {
    options.retries = 2;
    struct Case {
        const char* path;
        const char* refused;  // the command line refused
        const char* reply;
        int attempts;
    } const cases[] = {
        {"/d/f.wav", "CWD d", "550 no such folder", 1},
        {"/f.wav", "SIZE f.wav", "550 no such file", 1},
        {"/f.wav", "RETR f.wav", "550 no such file", 1},
        {"/f.wav", "RETR f.wav", "553 not an allowed name", 1},
        {"/f.wav", "RETR f.wav", "530 not for this login", 1},
        {"/f.wav", "RETR f.wav", "550-no such file\r\n550 of that name", 1},
        {"/f.wav", "RETR f.wav", "450 busy", 3},
        {"/f.wav", "RETR f.wav", "451 local error", 3},
        {"/f.wav", "RETR f.wav", "425 no data connection", 3},
        {"/f.wav", "RETR f.wav", "426 aborted", 3},
        {"/f.wav", "RETR f.wav", "421 closing", 3},
        {"/d/f.wav", "CWD d", "421 closing", 3},
        {"/d/f.wav", "CWD d", "450 busy", 3},
    };
    engine::DownloadEngine e(options);
    for (const Case& c : cases) {
        const std::string what = std::string(c.refused) + ": " + c.reply;
        testsupport::RawFtpServer server(
            [&](const std::string& verb, const std::string& line) -> std::string {
                if (line == c.refused) return c.reply;
                if (verb == "USER") return "331 any password";
                if (verb == "PASS") return "230 in";
                if (verb == "PWD") return "257 \"/\"";
                if (verb == "CWD") return "250 there";
                if (verb == "MDTM") return "213 20260101000000";
                if (verb == "EPSV") return testsupport::RawFtpServer::kPassive;
                if (verb == "TYPE") return "200 binary";
                if (verb == "SIZE") return "213 1000";
                if (verb == "QUIT") return "221 bye";
                return "502 not here";
            });
        int32_t id = 0;
        ASSERT_EQ(e.createTask(folder / "f.wav", server.url(c.path), id), xlSuccess) << what;
        EXPECT_EQ(waitForEnd(e, id, 10s).status, xlTaskFailed) << what;
        const std::vector<std::string> lines = server.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.refused), c.attempts) << what;
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{}) << what;
    }
}

TEST_F(Connections, ATaskCreatedWhileTheEngineIsBusyAsksOnce) {
    // Tasks arriving while the engine's thread is in its turn: each one's
    // first request is made once, not once more by the turn that sees it
    // without connections.
    RawHttpServer missing([&](const RawRequest&, int) {
        return RawAnswer{"HTTP/1.1 404 Not Found\r\nContent-Length: 0", "", {}, {}, false};
    });
    engine::DownloadEngine e(options);
    std::vector<int32_t> ids;
    for (int i = 0; i < 40; ++i) {
        int32_t id = 0;
        ASSERT_EQ(e.createTask(folder / ("t" + std::to_string(i)), missing.url("/f"), id),
                  xlSuccess);
        ids.push_back(id);
    }
    for (const int32_t id : ids) EXPECT_EQ(waitForEnd(e, id).status, xlTaskFailed);
    EXPECT_EQ(missing.connections(), 40);
}

// A throttled file with a validator, stopped half-way by a first engine.
struct Resumable {
    std::string file = randomBytes(4u << 20, 21);
    std::string etag = "\"v1\"";
    bool notFound = false;
    RawHttpServer server{[this](const RawRequest& request, int) {
        if (notFound)
            return RawAnswer{"HTTP/1.1 404 Not Found\r\nContent-Length: 0", "", {}, {}, false};
        RawAnswer a = testsupport::servedRange(request, file, etag);
        a.pace = 5ms;
        return a;
    }};

    uint64_t stopHalfWay(const fs::path& target, const engine::EngineOptions& options) {
        engine::DownloadEngine first(options);
        int32_t id = 0;
        EXPECT_EQ(first.createTask(target, server.url("/f"), id), xlSuccess);
        engine::TaskInfo info{};
        while (first.query(id, info) == xlSuccess && info.receivedSize < file.size() / 2 &&
               info.status != xlTaskComplete)
            std::this_thread::sleep_for(5ms);
        first.stop(id);
        EXPECT_EQ(first.query(id, info), xlSuccess);
        EXPECT_EQ(info.status, xlTaskFailed);
        return info.receivedSize;
    }
};

TEST_F(Connections, AStoppedTaskIsResumedByALaterEngineWithOnlyTheMissingBytes) {
    Resumable site;
    const fs::path target = folder / "resume.bin";
    const uint64_t kept = site.stopHalfWay(target, options);
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, site.file.size());
    EXPECT_FALSE(fs::exists(target)) << "nothing under the target name yet";
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{".resume.bin.xltd", ".resume.bin.xltd.rec"}));
    const auto record = engine::readResumeRecord(folder / ".resume.bin.xltd.rec");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->done.size(), kept);

    const size_t before = site.server.requests().size();
    engine::DownloadEngine second(options);
    int32_t id = 0;
    ASSERT_EQ(second.createTask(target, site.server.url("/f"), id), xlSuccess);
    ASSERT_EQ(waitForEnd(second, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(target), site.file);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"resume.bin"}) << "only the target is left";
    const auto requests = site.server.requests();
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests[before].header("If-Range"), "\"v1\"");
    // Every range asked for lies among the missing bytes, and together they
    // are all of them (a range split between two connections is asked for
    // by both).
    const uint64_t total = site.file.size();
    engine::ByteRangeSet asked;
    for (size_t i = before; i < requests.size(); ++i) {
        const auto range = requests[i].range();
        ASSERT_TRUE(range) << "a resumed task asks for ranges";
        const engine::ByteRange piece{range->first,
                                      std::min(range->second.value_or(total - 1), total - 1) + 1};
        for (const engine::ByteRange& done : record->done.ranges())
            EXPECT_TRUE(piece.end <= done.start || piece.start >= done.end)
                << "asked again for kept bytes " << piece.start << "-" << piece.end;
        asked.add(piece);
    }
    EXPECT_EQ(asked.size(), total - kept) << "only the missing bytes were asked for";
}

TEST_F(Connections, AFileChangedOnTheServerIsFetchedWholeNeverSpliced) {
    Resumable site;
    const fs::path target = folder / "changed.bin";
    ASSERT_GT(site.stopHalfWay(target, options), 0u);
    site.file = randomBytes(3u << 20, 99);
    site.etag = "\"v2\"";
    engine::DownloadEngine second(options);
    int32_t id = 0;
    ASSERT_EQ(second.createTask(target, site.server.url("/f"), id), xlSuccess);
    ASSERT_EQ(waitForEnd(second, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(target), site.file);
}

// A record that says every byte is in the work file is checked against the
// server before the file counts as finished: a work file that holds other
// bytes (one extended to its size with zeros, or one of an older version) is
// fetched again; one that holds the server's bytes is only sampled.
TEST_F(Connections, ARecordThatSaysTheFileIsWholeIsCheckedAgainstTheServer) {
    const std::string file = randomBytes(3'000'000, 23);
    std::string zeros(file.size(), '\0');
    std::string tail = file;  // the server's bytes but for its last ones
    tail.replace(tail.size() - 100, 100, 100, 'x');
    struct Case {
        const char* what;
        const std::string* work;
        const char* recordedEtag;
        bool fetchedAgain;
    } const cases[] = {
        {"zeros to the file's size", &zeros, "\"v1\"", true},
        {"other last bytes", &tail, "\"v1\"", true},
        {"an older version", &file, "\"v0\"", true},
        {"the server's bytes", &file, "\"v1\"", false},
    };
    RawHttpServer server(
        [&](const RawRequest& request, int) { return testsupport::servedRange(request, file); });
    for (const Case& c : cases) {
        const fs::path target = folder / "whole.bin";
        fs::remove(target);
        std::ofstream(folder / ".whole.bin.xltd", std::ios::binary) << *c.work;
        engine::ResumeRecord record{
            server.url("/f"), file.size(), std::string("etag ") + c.recordedEtag, {}};
        record.done.add({0, file.size()});
        ASSERT_TRUE(engine::writeResumeRecord(folder / ".whole.bin.xltd.rec", record));
        const size_t before = server.requests().size();
        engine::DownloadEngine e(options);
        int32_t id = 0;
        ASSERT_EQ(e.createTask(target, server.url("/f"), id), xlSuccess);
        ASSERT_EQ(waitForEnd(e, id).status, xlTaskComplete) << c.what;
        EXPECT_TRUE(contentOf(target) == file) << c.what;
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"whole.bin"}) << c.what;
        const auto requests = server.requests();
        ASSERT_GT(requests.size(), before) << c.what << ": the server was asked";
        EXPECT_EQ(requests[before].header("If-Range"), c.recordedEtag) << c.what;
        uint64_t fetched = 0;
        for (size_t i = before; i < requests.size(); ++i)
            fetched += askedBytes(requests[i], file.size());
        if (c.fetchedAgain)
            EXPECT_GE(fetched, file.size()) << c.what;
        else
            EXPECT_LE(fetched, 64u * 1024) << c.what << ": only samples";
    }
}

TEST_F(Connections, ANotFoundAfterAResumedStartFailsAndKeepsTheOlderFile) {
    Resumable site;
    const fs::path target = folder / "gone.bin";
    ASSERT_GT(site.stopHalfWay(target, options), 0u);
    std::ofstream(target) << "older ringtone";
    site.notFound = true;
    engine::DownloadEngine second(options);
    int32_t id = 0;
    ASSERT_EQ(second.createTask(target, site.server.url("/f"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(second, id).status, xlTaskFailed);
    EXPECT_EQ(contentOf(target), "older ringtone");
}

TEST_F(Connections, AnotherAddressForTheSameTargetStartsAfresh) {
    Resumable site;
    const fs::path target = folder / "other.bin";
    ASSERT_GT(site.stopHalfWay(target, options), 0u);
    const std::string file = randomBytes(200000, 4);
    RawHttpServer other(
        [&](const RawRequest& request, int) { return testsupport::servedRange(request, file); });
    engine::DownloadEngine second(options);
    int32_t id = 0;
    ASSERT_EQ(second.createTask(target, other.url("/g"), id), xlSuccess);
    ASSERT_EQ(waitForEnd(second, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(target), file);
    EXPECT_EQ(other.requests()[0].header("Range"), "bytes=0-");
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"other.bin"});
}

TEST_F(Connections, AWriteErrorFailsTheTaskAtOnce) {
    const std::string file = randomBytes(3u << 20, 8);
    RawHttpServer server(
        [&](const RawRequest& request, int) { return testsupport::servedRange(request, file); });
    const fs::path target = folder / "full.bin";
    std::ofstream(target) << "older ringtone";
    // Files of this process may not grow past 1 MiB: a disk that is full.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1u << 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(target, server.url("/f"), id), xlSuccess);
    const engine::TaskInfo info = waitForEnd(e, id);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(info.status, xlTaskFailed);
    EXPECT_EQ(contentOf(target), "older ringtone");
    EXPECT_LE(server.connections(), 8) << "failed at once, not retried";
}

TEST_F(Connections, AWriteErrorWithoutARecordLeavesNoWorkFile) {
    // A disk so full that neither the file nor its record fits: files of this
    // process may not grow past 64 KiB, and the record, which holds the long
    // address, is larger.
    const std::string file = randomBytes(1u << 20, 18);
    RawHttpServer server(
        [&](const RawRequest& request, int) { return testsupport::servedRange(request, file); });
    const fs::path target = folder / "full.bin";
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64u << 10;
    ::setrlimit(RLIMIT_FSIZE, &small);
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(target, server.url("/" + std::string(70000, 'a')), id), xlSuccess);
    const engine::TaskInfo info = waitForEnd(e, id);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(info.status, xlTaskFailed);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

// A server that announces a file larger than the disk's room: the task
// fails before it writes a byte, and leaves nothing.
TEST_F(Connections, AFileLargerThanTheDisksRoomFailsAtOnceAndLeavesNothing) {
    const testsupport::SmallDisk disk = testsupport::onSmallDisk("1m");
    if (disk.unavailable) GTEST_SKIP() << "no mount namespace can be made here";
    if (!disk.inner) {
        EXPECT_EQ(disk.status, 0) << "the run on a small disk";
        return;
    }
    const std::string file = randomBytes(2u << 20, 24);
    RawHttpServer server([&](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        a.pace = 5ms;
        return a;
    });
    std::vector<std::string> lines;
    std::mutex mutex;
    options.log = [&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    };
    options.recordInterval = 10ms;
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(disk.folder / "large.mp3", server.url("/f"), id), xlSuccess);
    const engine::TaskInfo info = waitForEnd(e, id);
    EXPECT_EQ(info.status, xlTaskFailed);
    EXPECT_EQ(info.receivedSize, 0u) << "not a byte written";
    EXPECT_EQ(filesIn(disk.folder), std::vector<std::string>{});
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("failed: the disk is full") != std::string::npos;
                            }),
              1);
}

// A disk that fills while a file that fitted comes: the task fails at once
// and nothing of it stays, its record neither, to keep the disk full.
TEST_F(Connections, ADiskThatFillsDuringADownloadKeepsNothingOfIt) {
    const testsupport::SmallDisk disk = testsupport::onSmallDisk("1m");
    if (disk.unavailable) GTEST_SKIP() << "no mount namespace can be made here";
    if (!disk.inner) {
        EXPECT_EQ(disk.status, 0) << "the run on a small disk";
        return;
    }
    const std::string file = randomBytes(600000, 25);
    RawHttpServer server([&](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        a.pace = 50ms;  // some 500 ms for the file
        return a;
    });
    options.recordInterval = 10ms;
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(disk.folder / "tone.mp3", server.url("/f"), id), xlSuccess);
    engine::TaskInfo info{};
    for (int i = 0; i < 2000 && !fs::exists(disk.folder / ".tone.mp3.xltd.rec"); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(fs::exists(disk.folder / ".tone.mp3.xltd.rec")) << "a record while it comes";
    // Something else takes the rest of the disk.
    {
        std::ofstream filler(disk.folder / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }
    info = waitForEnd(e, id);
    EXPECT_EQ(info.status, xlTaskFailed);
    EXPECT_EQ(filesIn(disk.folder), std::vector<std::string>{"filler"});
}

TEST_F(Connections, AnFtpServerThatNeverAnswersHoldsUpNeitherOtherTasksNorTheEngineEnd) {
    RawHttpServer silent([](const RawRequest&, int) {
        RawAnswer a;
        a.silent = true;
        return a;
    });
    const std::string file = randomBytes(500000, 9);
    RawHttpServer web(
        [&](const RawRequest& request, int) { return testsupport::servedRange(request, file); });
    // The engine would wait minutes for the server, were it to wait at all.
    options.serverResponseTime = 300s;
    options.headerTime = 300s;
    options.transfer.connectTimeout = 300s;
    options.transfer.stallTime = 300s;
    auto e = std::make_unique<engine::DownloadEngine>(options);
    int32_t stuck = 0, id = 0;
    ASSERT_EQ(e->createTask(folder / "stuck.bin",
                            "ftp://127.0.0.1:" + std::to_string(silent.port()) + "/x", stuck),
              xlSuccess);
    // The FTP task is connected, waiting for a greeting that never comes.
    for (int i = 0; i < 6000 && silent.connections() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(silent.connections(), 1);
    ASSERT_EQ(e->createTask(folder / "web.bin", web.url("/f"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(*e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "web.bin"), file);
    engine::TaskInfo info{};
    ASSERT_EQ(e->query(stuck, info), xlSuccess);
    EXPECT_TRUE(info.status != xlTaskComplete && info.status != xlTaskFailed)
        << "still waiting for the server";
    // This bound guards a hang on the silent server (its answer times are
    // minutes), not a speed: the engine's own shutdown time is one second.
    const auto started = std::chrono::steady_clock::now();
    e.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(Connections, TheFaultsOfEarlierEngines) {
    const std::string file = randomBytes(3u << 20, 13);
    RawHttpServer server([&](const RawRequest& request, int) {
        if (request.head.rfind("GET /moved", 0) == 0)
            return RawAnswer{
                "HTTP/1.1 302 Found\r\nLocation: /f\r\nContent-Length: 1048576", "", {}, {}, false};
        return testsupport::servedRange(request, file);
    });
    engine::DownloadEngine e(options);
    int32_t id = 0;

    // Only the final answer's size counts, not a redirect's.
    ASSERT_EQ(e.createTask(folder / "moved.bin", server.url("/moved"), id), xlSuccess);
    engine::TaskInfo info = waitForEnd(e, id);
    EXPECT_EQ(info.status, xlTaskComplete);
    EXPECT_EQ(info.totalSize, file.size());
    EXPECT_EQ(info.receivedSize, file.size());

    // An FTP address of a folder fails instead of saving its listing.
    ASSERT_EQ(e.createTask(folder / "listing.txt", "ftp://127.0.0.1:1/pub/", id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskFailed);

    // A target name of 255 bytes has a temporary name that fits.
    const std::string longName = std::string(251, 'n') + ".wav";
    ASSERT_EQ(e.createTask(folder / longName, server.url("/f"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(fs::file_size(folder / longName), file.size());

    // The file follows the umask.
    const mode_t saved = ::umask(027);
    ASSERT_EQ(e.createTask(folder / "mode.bin", server.url("/f"), id), xlSuccess);
    EXPECT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    ::umask(saved);
    EXPECT_EQ(fs::status(folder / "mode.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Connections, AStopIsFinalWhenItReturns) {
    const std::string file = randomBytes(4u << 20, 17);
    RawHttpServer server([&](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        a.pace = 5ms;
        return a;
    });
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "stopped.bin", server.url("/f"), id), xlSuccess);
    engine::TaskInfo info{};
    for (int i = 0; i < 15000 && e.query(id, info) == xlSuccess && info.receivedSize < 300000; ++i)
        std::this_thread::sleep_for(2ms);
    ASSERT_GE(info.receivedSize, 300000u) << "under way within 30 s";
    e.stop(id);
    ASSERT_EQ(e.query(id, info), xlSuccess);
    EXPECT_EQ(info.status, xlTaskFailed);
    const uint64_t received = info.receivedSize;
    // Every connection the server took has ended, closed by the engine or
    // served to its end: no byte of them is still to come.
    for (int i = 0; i < 15000 && server.ended() < server.connections(); ++i)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(server.ended(), server.connections());
    ASSERT_EQ(e.query(id, info), xlSuccess);
    EXPECT_EQ(info.status, xlTaskFailed);
    EXPECT_EQ(info.receivedSize, received) << "no byte after the stop";
}

}  // namespace
