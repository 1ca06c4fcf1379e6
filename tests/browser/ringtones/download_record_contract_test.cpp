// The folder's reader of resume records agrees with the engine that writes
// them, end to end: both go through work_file, and the engine's records (its
// ranges merged, its file written beside and renamed) read back here.
#include "browser/ringtones/download_record.h"
#include "browser/ringtones/ringtone_folder.h"
#include "engine/engine.h"
#include "engine/resume_record.h"
#include "engine/xldownload.h"
#include "loopback_server.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(DownloadRecordContract, ReadsWhatTheEngineWrites) {
    const struct {
        uint64_t total;
        std::vector<engine::ByteRange> done;
    } cases[] = {
        {1000, {}},
        {1000, {{0, 430}}},
        {5'000'000, {{0, 1'000'000}, {2'500'000, 3'000'000}, {4'999'999, 5'000'000}}},
        {10, {{0, 10}}},
        {UINT64_MAX, {{0, UINT64_MAX / 3}}},
    };
    for (const auto& c : cases) {
        engine::ResumeRecord record;
        record.address = "http://127.0.0.1:1/a b\n\"c\".mp3";
        record.validator = "etag \"x\"\nlast-modified";
        record.total = c.total;
        for (const engine::ByteRange& range : c.done) record.done.add(range);
        const std::string text = engine::formatResumeRecord(record);
        SCOPED_TRACE(text);
        const auto progress = ringtones::parseDownloadRecord(text);
        ASSERT_TRUE(progress.has_value());
        EXPECT_EQ(progress->total, record.total);
        EXPECT_EQ(progress->done, record.done.size());
        // A record torn anywhere is none to the reader, as to the engine.
        for (size_t cut = 0; cut < text.size(); cut += 7) {
            EXPECT_FALSE(ringtones::parseDownloadRecord(text.substr(0, cut)).has_value());
            EXPECT_FALSE(engine::parseResumeRecord(text.substr(0, cut)).has_value());
        }
    }
}

TEST(DownloadRecordContract, ReadsTheRecordFileTheEngineLeaves) {
    const testsupport::TemporaryFolder temporary;
    const std::filesystem::path path = temporary.path() / ".contract.mp3.xltd.rec";
    engine::ResumeRecord record;
    record.address = "http://127.0.0.1:1/x.mp3";
    record.validator = "v";
    record.total = 2048;
    record.done.add({0, 1024});
    ASSERT_TRUE(engine::writeResumeRecord(path, record));
    const auto progress = ringtones::readDownloadRecord(path);
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->percent(), 50);
}

// The folder as the window reads it while the real engine downloads into
// it: a row under the target's name that says how far it is, and the file
// it becomes.
TEST(DownloadRecordContract, TheFolderShowsTheEnginesDownloadUnderWayAndItsFile) {
    using namespace std::chrono_literals;
    const testsupport::TemporaryFolder temporary;  // first: it outlives the engine
    const std::string body(400'000, 'r');
    std::atomic<bool> release{false};
    testsupport::LoopbackServer server([&](httplib::Server& s) {
        s.Get("/song.mp3", [&](const httplib::Request&, httplib::Response& r) {
            r.set_header("ETag", "\"song\"");
            r.set_content_provider(body.size(), "audio/mpeg",
                                   [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                       // The first half at once; the rest once the test has
                                       // seen the download under way (or after 20 s).
                                       if (offset >= body.size() / 2) {
                                           for (int i = 0; i < 2000 && !release; ++i)
                                               std::this_thread::sleep_for(10ms);
                                       }
                                       const size_t n = std::min<size_t>(length, 16384);
                                       sink.write(body.data() + offset, n);
                                       return true;
                                   });
        });
    });
    const std::filesystem::path& folder = temporary.path();
    const std::string name = "\xE6\x99\xA8\xE6\x9B\xA6.mp3";  // 晨曦.mp3

    engine::EngineOptions options;
    options.connectionsPerTask = 1;
    options.recordInterval = 20ms;
    engine::DownloadEngine downloads(options);
    int32_t id = 0;
    ASSERT_EQ(downloads.createTask((folder / name).string(), server.url("/song.mp3"), id),
              xlSuccess);

    std::optional<ringtones::Row> seen;
    for (int i = 0; i < 1000 && !seen; ++i) {
        for (const ringtones::Row& row : ringtones::scanFolder(folder).rows)
            if (row.kind == ringtones::RowKind::downloading && row.progress) seen = row;
        std::this_thread::sleep_for(10ms);
    }
    release = true;
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->name, name);
    EXPECT_EQ(seen->progress->total, body.size());
    EXPECT_GT(seen->progress->done, 0u);
    EXPECT_LE(seen->progress->done, body.size());

    engine::TaskInfo info{};
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(downloads.query(id, info), xlSuccess);
        if (info.status == xlTaskComplete || info.status == xlTaskFailed) break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(info.status, xlTaskComplete);
    const ringtones::FolderScan done = ringtones::scanFolder(folder);
    ASSERT_EQ(done.rows.size(), 1u);
    EXPECT_EQ(done.rows[0].kind, ringtones::RowKind::ringtone);
    EXPECT_EQ(done.rows[0].name, name);
    EXPECT_EQ(done.rows[0].size, body.size());
}

}  // namespace
