/*
 * Checks that a resume record survives formatting, parsing and storing unchanged, and that
 * anything less than a whole, consistent record reads as none. The tests share one sample whose
 * text and ranges are awkward on purpose. The last test plants symbolic links where the record is
 * written and read, and checks that neither the write nor the read goes through them.
 */
#include "engine/resume_record.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using engine::ResumeRecord;

ResumeRecord sample() {
    ResumeRecord record;
    record.address = "http://h/a b\n\"c\".wav";  // any bytes, a line end too
    record.total = 5000;
    record.validator = "etag \"x y\"";
    // Two ranges with a gap, both within the total of 5000, so the record has more than one range
    // to bring back.
    record.done.add({0, 1000});
    record.done.add({3000, 4000});
    return record;
}

TEST(ResumeRecord, ComesBackAsItWasWritten) {
    const ResumeRecord record = sample();
    EXPECT_EQ(engine::parseResumeRecord(engine::formatResumeRecord(record)), record);
    const testsupport::TemporaryFolder temporary;
    const auto& folder = temporary.path();
    ASSERT_TRUE(engine::writeResumeRecord(folder / "r", record));
    EXPECT_EQ(engine::readResumeRecord(folder / "r"), record);
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "r")
        << "no file beside it";
}

TEST(ResumeRecord, ATornOrForeignRecordIsNone) {
    const std::string text = engine::formatResumeRecord(sample());
    // Tries every proper beginning of the text, from the empty one to the one that lacks only its
    // last character.
    for (size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_EQ(engine::parseResumeRecord(text.substr(0, cut)), std::nullopt) << "cut at " << cut;
    std::string beyond = text;
    // Same length, one digit changed: the range now ends at 9000, past the total of 5000, while
    // the rest stays well formed.
    beyond.replace(beyond.find("done 3000 4000"), 14, "done 3000 9000");
    EXPECT_EQ(engine::parseResumeRecord(beyond), std::nullopt) << "a range past the total";
    EXPECT_EQ(engine::parseResumeRecord(text + "x"), std::nullopt);
    EXPECT_EQ(engine::parseResumeRecord("quorvel-resume 2\n"), std::nullopt);
}

TEST(ResumeRecord, ALinkInTheWayIsNeverFollowed) {
    const testsupport::TemporaryFolder temporary;
    const auto& folder = temporary.path();
    std::filesystem::create_directories(folder / "down");
    const auto victim = folder / "victim.txt";
    const ResumeRecord record = sample();
    for (const char* planted : {"r.new", "r"}) {
        std::ofstream(victim) << "the user's own file";
        std::filesystem::create_symlink(victim, folder / "down" / planted);
        ASSERT_TRUE(engine::writeResumeRecord(folder / "down" / "r", record)) << planted;
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file")
            << planted;
        EXPECT_FALSE(std::filesystem::is_symlink(folder / "down" / "r")) << planted;
        EXPECT_EQ(engine::readResumeRecord(folder / "down" / "r"), record) << planted;
        // symlink_status looks at the name itself, so a link left behind would count as existing.
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::symlink_status(folder / "down" / "r.new")))
            << planted;
        // Frees the name, as the next round plants its link at "r" itself.
        std::filesystem::remove(folder / "down" / "r");
    }
    // A record reached through a link is none.
    std::filesystem::rename(folder / "down", folder / "elsewhere");
    std::filesystem::create_directories(folder / "down");
    // A good record lies behind the link, so only the link can be the reason that the read gives
    // none.
    ASSERT_TRUE(engine::writeResumeRecord(folder / "elsewhere" / "r", record));
    std::filesystem::create_symlink(folder / "elsewhere" / "r", folder / "down" / "r");
    EXPECT_EQ(engine::readResumeRecord(folder / "down" / "r"), std::nullopt);
}

}  // namespace
