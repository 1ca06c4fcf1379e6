#include "engine/resume_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using engine::ResumeRecord;

ResumeRecord sample() {
    ResumeRecord record;
    record.address = "http://h/a b\n\"c\".wav";  // any bytes, a line end too
    record.total = 5000;
    record.validator = "etag \"x y\"";
    record.done.add({0, 1000});
    record.done.add({3000, 4000});
    return record;
}

TEST(ResumeRecord, ComesBackAsItWasWritten) {
    const ResumeRecord record = sample();
    EXPECT_EQ(engine::parseResumeRecord(engine::formatResumeRecord(record)), record);
    const auto folder =
        std::filesystem::temp_directory_path() / ("xl-record-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(engine::writeResumeRecord(folder / "r", record));
    EXPECT_EQ(engine::readResumeRecord(folder / "r"), record);
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "r")
        << "no file beside it";
    std::filesystem::remove_all(folder);
}

TEST(ResumeRecord, ATornOrForeignRecordIsNone) {
    const std::string text = engine::formatResumeRecord(sample());
    for (size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_EQ(engine::parseResumeRecord(text.substr(0, cut)), std::nullopt) << "cut at " << cut;
    std::string beyond = text;
    beyond.replace(beyond.find("done 3000 4000"), 14, "done 3000 9000");
    EXPECT_EQ(engine::parseResumeRecord(beyond), std::nullopt) << "a range past the total";
    EXPECT_EQ(engine::parseResumeRecord(text + "x"), std::nullopt);
    EXPECT_EQ(engine::parseResumeRecord("quorvel-resume 2\n"), std::nullopt);
}

}  // namespace
