// The scheduler's log: one line a decision, so that a failed download says
// why somewhere a user or a bug report can find it.
#include "engine/engine.h"
#include "engine/xldownload.h"
#include "engine_test_support.h"
#include "raw_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::RawAnswer;
using testsupport::RawHttpServer;
using testsupport::RawRequest;
using testsupport::waitForEnd;

namespace {

// Collects the engine's log lines for the tests to search. Each test makes its engine as a local,
// so the engine is gone before the lines, the mutex and the folder that its log and its files use.
class SchedulerLog : public ::testing::Test {
protected:
    const testsupport::TemporaryFolder temporary;  // first: it outlives what writes into it
    const fs::path folder = temporary.path();
    engine::EngineOptions options;
    std::mutex mutex;
    std::vector<std::string> lines;

    void SetUp() override {
        options.firstRetryWait = 20ms;
        // One retry after 20 ms: a first 503 is retried and a second one ends the task. The log is
        // expected to name the same 20 ms.
        options.retries = 1;
        options.log = [this](std::string_view line) {
            // The same lock is taken in linesWith(), so a test can search the lines while an
            // engine is still writing to them.
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        };
    }

    // The lines of the task that hold every one of the words.
    std::vector<std::string> linesWith(int32_t id, std::initializer_list<const char*> words) {
        std::lock_guard lock(mutex);
        std::vector<std::string> found;
        // The colon ends the number, so the lines of task 1 do not take in those of task 12. The
        // match must stand at the start of the line.
        const std::string task = "task " + std::to_string(id) + ": ";
        for (const std::string& line : lines)
            if (line.rfind(task, 0) == 0 &&
                std::all_of(words.begin(), words.end(),
                            [&](const char* word) { return line.find(word) != std::string::npos; }))
                found.push_back(line);
        return found;
    }
};

TEST_F(SchedulerLog, ARetryAndItsCauseAreToldAndSoIsTheCauseOfAFailure) {
    const std::string file = testsupport::randomBytes(100000, 41);
    RawHttpServer busy([&](const RawRequest& request, int number) {
        // Only the first connection is refused; the later ones are served by range, so this task
        // needs its one retry to complete.
        if (number == 0)
            return RawAnswer{"HTTP/1.1 503 Busy\r\nContent-Length: 0", "", {}, {}, false};
        return testsupport::servedRange(request, file);
    });
    RawHttpServer missing([&](const RawRequest&, int) {
        return RawAnswer{"HTTP/1.1 404 Not Found\r\nContent-Length: 0", "", {}, {}, false};
    });
    RawHttpServer alwaysBusy([&](const RawRequest&, int) {
        return RawAnswer{"HTTP/1.1 503 Busy\r\nContent-Length: 0", "", {}, {}, false};
    });
    // Declared after the servers and so destroyed before them: no task is left running when a
    // server goes away.
    engine::DownloadEngine e(options);
    int32_t retried = 0, notFound = 0, outOfRetries = 0;
    ASSERT_EQ(e.createTask(folder / "busy.bin", busy.url("/f"), retried), xlSuccess);
    ASSERT_EQ(e.createTask(folder / "missing.bin", missing.url("/f"), notFound), xlSuccess);
    ASSERT_EQ(e.createTask(folder / "busy2.bin", alwaysBusy.url("/f"), outOfRetries), xlSuccess);
    // The ends are awaited before any line is searched, because the checks below count lines
    // exactly.
    EXPECT_EQ(waitForEnd(e, retried).status, xlTaskComplete);
    EXPECT_EQ(waitForEnd(e, notFound).status, xlTaskFailed);
    EXPECT_EQ(waitForEnd(e, outOfRetries).status, xlTaskFailed);

    // The cause and the retry are told in separate lines, and each must appear once: a second line
    // would mean a second retry or a decision logged twice.
    EXPECT_EQ(linesWith(retried, {"answer to 0-", "retry", "503"}).size(), 1u);
    EXPECT_EQ(linesWith(retried, {"retries 0-", "503", "attempt 1 in 20 ms"}).size(), 1u);
    EXPECT_EQ(linesWith(retried, {"complete, stored as busy.bin"}).size(), 1u);
    EXPECT_TRUE(linesWith(retried, {"failed"}).empty());

    EXPECT_EQ(linesWith(notFound, {"failed: status 404"}).size(), 1u);
    EXPECT_TRUE(linesWith(notFound, {"retries"}).empty()) << "no retry of a 404";
    // The first 503 uses up the single retry, so the second one is final; the failure must still
    // name the status behind it.
    EXPECT_EQ(linesWith(outOfRetries, {"failed: out of retries", "503"}).size(), 1u);
}

TEST_F(SchedulerLog, AResumeAndAStopAreTold) {
    const std::string file = testsupport::randomBytes(4u << 20, 42);
    // The pause after each 64 KiB keeps the 4 MiB coming long enough for the task to be stopped on
    // its way.
    RawHttpServer server([&](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        a.pace = 5ms;
        return a;
    });
    const fs::path target = folder / "resumed.bin";
    int32_t first = 0, second = 0;
    {
        // This engine lives only in the inner block, so it has let go of the target and its files
        // before the second engine starts on them.
        engine::DownloadEngine e(options);
        ASSERT_EQ(e.createTask(target, server.url("/f"), first), xlSuccess);
        engine::TaskInfo info{};
        // Polls up to 6000 times with 5 ms between, 30 s in all, and leaves early if the task
        // fails or cannot be queried.
        for (int i = 0; i < 6000 && e.query(first, info) == xlSuccess &&
                        info.status != xlTaskFailed && info.receivedSize < 500000;
             ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_GE(info.receivedSize, 500000u) << "half way within 30 s";
        e.stop(first);
    }
    // Searched before the second engine exists, since both engines write into the same lines.
    EXPECT_EQ(linesWith(first, {"stopped"}).size(), 1u);
    EXPECT_EQ(linesWith(first, {"keeps", "bytes to resume"}).size(), 1u);
    engine::DownloadEngine e(options);
    ASSERT_EQ(e.createTask(target, server.url("/f"), second), xlSuccess);
    EXPECT_EQ(waitForEnd(e, second).status, xlTaskComplete);
    // 4u << 20 is the 4194304 in the line. The line shows that the second task took up the kept
    // bytes rather than starting from nothing.
    EXPECT_EQ(linesWith(second, {"resumes with", "of 4194304 bytes"}).size(), 1u);
}

}  // namespace
