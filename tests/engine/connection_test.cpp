// Where two connections' shares meet: the bytes fetched by both are
// compared, so that a server whose headers say one range while it sends
// other bytes never leaves a spliced file.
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
using testsupport::contentOf;
using testsupport::filesIn;
using testsupport::randomBytes;
using testsupport::RawAnswer;
using testsupport::RawHttpServer;
using testsupport::RawRequest;
using testsupport::waitForEnd;

namespace {

TEST(Seams, AServerThatSendsTheFirstBytesForEveryRangeFallsBackToOnePlainConnection) {
    const testsupport::TemporaryFolder temporary;
    const fs::path folder = temporary.path();
    const std::string file = randomBytes(4u << 20, 31);
    // Every range is answered with headers that fit it, and the file's first
    // bytes; a request without a range gets the file as it is.
    RawHttpServer server([&](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        if (const auto range = request.range(); range && range->first > 0)
            a.body = file.substr(0, a.body.size());
        a.pace = 2ms;
        return a;
    });
    std::mutex linesMutex;
    std::vector<std::string> lines;
    engine::EngineOptions options;
    options.transfer.stallTime = 2s;
    options.firstRetryWait = 20ms;
    options.minPiece = 256 * 1024;
    options.log = [&](std::string_view line) {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(line);
    };
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "spliced.bin", server.url("/f"), id), xlSuccess);
    ASSERT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "spliced.bin"), file) << "never a spliced file";
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"spliced.bin"});
    // The server's threads read concurrent requests in their own order, not
    // the engine's: what was asked is read from the server as a set, and the
    // order from the engine's log, which its one thread writes.
    std::vector<RawRequest> asked;
    for (const RawRequest& request : server.requests())
        if (!request.head.empty()) asked.push_back(request);  // not a connection closed unused
    ASSERT_GE(asked.size(), 3u) << "split, then fetched again";
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const RawRequest& r) {
        return r.range() && r.range()->first > 0;
    })) << "a further connection";
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const RawRequest& r) { return !r.header("Range"); }),
              1)
        << "one request asks for the file without ranges";
    std::lock_guard lock(linesMutex);
    const auto has = [](const std::string& line, std::string_view part) {
        return line.find(part) != std::string::npos;
    };
    const auto fallback = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return has(line, "falls back to one connection");
    });
    ASSERT_NE(fallback, lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), fallback + 1, [&](const std::string& line) {
        return has(line, "differ from those written before");
    }));
    // After the fallback nothing is split off, and the one answer is to the
    // request from byte 0, taken whole.
    std::vector<std::string> answers;
    for (auto line = fallback + 1; line != lines.end(); ++line) {
        EXPECT_FALSE(has(*line, "splits off ") || has(*line, "falls back")) << *line;
        if (has(*line, "answer to ")) answers.push_back(*line);
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(has(answers.front(), "answer to 0-: accept")) << answers.front();
}

TEST(Seams, AFurtherConnectionAsksFromALittleBeforeItsShare) {
    const testsupport::TemporaryFolder temporary;
    const fs::path folder = temporary.path();
    const std::string file = randomBytes(4u << 20, 32);
    RawHttpServer server([&](const RawRequest& request, int) {
        RawAnswer a = testsupport::servedRange(request, file);
        a.pace = 2ms;
        return a;
    });
    std::mutex linesMutex;
    std::vector<std::string> splits;
    engine::EngineOptions options;
    options.minPiece = 256 * 1024;
    options.connectionsPerTask = 2;
    options.log = [&](std::string_view line) {
        std::lock_guard lock(linesMutex);
        if (line.find("splits off ") != std::string_view::npos) splits.emplace_back(line);
    };
    engine::DownloadEngine e(options);
    int32_t id = 0;
    ASSERT_EQ(e.createTask(folder / "seam.bin", server.url("/f"), id), xlSuccess);
    ASSERT_EQ(waitForEnd(e, id).status, xlTaskComplete);
    EXPECT_EQ(contentOf(folder / "seam.bin"), file);
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    std::lock_guard lock(linesMutex);
    ASSERT_FALSE(splits.empty());
    // "splits off S-E ...": the second connection asks from 4 KiB before S.
    const std::string& line = splits.front();
    const size_t at = line.find("splits off ") + 11;
    const uint64_t share = std::stoull(line.substr(at, line.find('-', at) - at));
    ASSERT_GT(share, 4096u);
    // Found among the requests as a set: the server's order is its threads'.
    const std::string asked =
        "bytes=" + std::to_string(share - 4096) + "-" + std::to_string(file.size() - 1);
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const RawRequest& r) {
        return r.header("Range") == asked;
    })) << asked;
}

}  // namespace
