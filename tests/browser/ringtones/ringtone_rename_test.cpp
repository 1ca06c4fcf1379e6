// Renaming a ringtone: the file-name rule, and never replacing a file.
#include "browser/ringtones/ringtone_rename.h"

#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using ringtones::RenameOutcome;

TEST(RenameRingtone, KeepsToTheFileNameRuleAndNeverReplacesAFile) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    // The new names are the file system's bytes (UTF-8), kept as they are.
    const struct {
        std::string newName;
        RenameOutcome outcome;
        const char* result;  // the file's name afterwards
    } cases[] = {
        {"new.mp3", RenameOutcome::renamed, "new.mp3"},
        {"晨曦花开DJ版.mp3", RenameOutcome::renamed,
         "\xE6\x99\xA8\xE6\x9B\xA6\xE8\x8A\xB1"
         "\xE5\xBC\x80"
         "DJ\xE7\x89\x88.mp3"},
        // Characters outside GBK: an emoji, Hangul, a Latin letter.
        {"🎵 한국é.mp3", RenameOutcome::renamed, "🎵 한국é.mp3"},
        // Bytes that begin no character become "_"; the name ends at a NUL.
        {std::string("x\xFF\xC3y.mp3\0.txt", 13), RenameOutcome::renamed, "x__y.mp3"},
        {"a/b\\c:d*e?f\"g<h>i|j\x01.mp3", RenameOutcome::renamed, "a_b_c_d_e_f_g_h_i_j_.mp3"},
        {"other.mp3", RenameOutcome::taken, "old.mp3"},
        {"old.mp3", RenameOutcome::unchanged, "old.mp3"},
        {"", RenameOutcome::emptyName, "old.mp3"},
        {".old.mp3.xltd", RenameOutcome::hiddenName, "old.mp3"},
        {std::string(300, 'x'), RenameOutcome::tooLong, "old.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newName);
        fs::remove_all(dir);
        fs::create_directory(dir);
        testsupport::writeBytes(dir / "old.mp3", "old bytes");
        testsupport::writeBytes(dir / "other.mp3", "other bytes");
        const ringtones::Renamed renamed = ringtones::renameRingtone(dir / "old.mp3", c.newName);
        EXPECT_EQ(renamed.outcome, c.outcome);
        EXPECT_EQ(testsupport::readBytes(dir / c.result), "old bytes");
        EXPECT_EQ(testsupport::readBytes(dir / "other.mp3"), "other bytes");
        if (c.outcome == RenameOutcome::renamed) {
            EXPECT_EQ(renamed.path, dir / c.result);
            EXPECT_FALSE(fs::exists(dir / "old.mp3"));
        }
        if (c.outcome != RenameOutcome::renamed && c.outcome != RenameOutcome::unchanged) {
            EXPECT_FALSE(ringtones::renameMessage(c.outcome).empty());
        }
    }
    EXPECT_EQ(ringtones::renameRingtone(dir / "gone.mp3", "x.mp3").outcome, RenameOutcome::gone);
}

TEST(RenameRingtone, FixesANameThatIsNotUtf8) {
    testsupport::TemporaryFolder folder;
    const fs::path bad = folder.path() / "bad\xFF.mp3";
    testsupport::writeBytes(bad, "bytes");
    const auto renamed = ringtones::renameRingtone(bad, "good.mp3");
    EXPECT_EQ(renamed.outcome, RenameOutcome::renamed);
    EXPECT_EQ(testsupport::readBytes(folder.path() / "good.mp3"), "bytes");
}

}  // namespace
