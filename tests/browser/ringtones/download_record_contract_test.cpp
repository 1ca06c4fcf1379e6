// The folder's reader of resume records agrees with the engine that writes
// them: Quorvel may not include the engine, so the format is held here.
#include "browser/ringtones/download_record.h"
#include "engine/resume_record.h"

#include <gtest/gtest.h>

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
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ".contract.mp3.xltd.rec";
    engine::ResumeRecord record;
    record.address = "http://127.0.0.1:1/x.mp3";
    record.validator = "v";
    record.total = 2048;
    record.done.add({0, 1024});
    ASSERT_TRUE(engine::writeResumeRecord(path, record));
    const auto progress = ringtones::readDownloadRecord(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->percent(), 50);
}

}  // namespace
