// Renaming a ringtone: the file-name rule, and never replacing a file.
#include "browser/ringtones/ringtone_rename.h"

#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using ringtones::RenameFault;

TEST(RenameRingtone, KeepsToTheFileNameRuleAndNeverReplacesAFile) {
    testsupport::TemporaryFolder folder;
    const fs::path dir = folder.path();
    // The new names are the file system's bytes (UTF-8), kept as they are.
    const struct {
        std::string newName;
        std::optional<RenameFault> fault;  // none: renamed, or kept its own name
        const char* result;                // the file's name afterwards
    } cases[] = {
        {"new.mp3", std::nullopt, "new.mp3"},
        {"晨曦花开DJ版.mp3", std::nullopt,
         "\xE6\x99\xA8\xE6\x9B\xA6\xE8\x8A\xB1"
         "\xE5\xBC\x80"
         "DJ\xE7\x89\x88.mp3"},
        // Characters outside GBK: an emoji, Hangul, a Latin letter.
        {"🎵 한국é.mp3", std::nullopt, "🎵 한국é.mp3"},
        // Bytes that begin no character become "_"; the name ends at a NUL.
        {std::string("x\xFF\xC3y.mp3\0.txt", 13), std::nullopt, "x__y.mp3"},
        {"a/b\\c:d*e?f\"g<h>i|j\x01.mp3", std::nullopt, "a_b_c_d_e_f_g_h_i_j_.mp3"},
        {"other.mp3", RenameFault::taken, "old.mp3"},
        {"old.mp3", std::nullopt, "old.mp3"},
        {"", RenameFault::emptyName, "old.mp3"},
        {".old.mp3.xltd", RenameFault::hiddenName, "old.mp3"},
        {std::string(300, 'x'), RenameFault::tooLong, "old.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newName);
        fs::remove_all(dir);
        fs::create_directory(dir);
        testsupport::writeBytes(dir / "old.mp3", "old bytes");
        testsupport::writeBytes(dir / "other.mp3", "other bytes");
        const ringtones::Renamed renamed = ringtones::renameRingtone(dir / "old.mp3", c.newName);
        EXPECT_EQ(testsupport::readBytes(dir / c.result), "old bytes");
        EXPECT_EQ(testsupport::readBytes(dir / "other.mp3"), "other bytes");
        if (!c.fault) {
            ASSERT_TRUE(renamed.ok()) << renamed.message();
            EXPECT_EQ(*renamed, dir / c.result);
            if (c.result != std::string("old.mp3")) {
                EXPECT_FALSE(fs::exists(dir / "old.mp3"));
            }
        } else {
            ASSERT_FALSE(renamed.ok());
            EXPECT_EQ(renamed.code(), *c.fault);
            EXPECT_FALSE(renamed.message().empty());
        }
    }
    const ringtones::Renamed gone = ringtones::renameRingtone(dir / "gone.mp3", "x.mp3");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.code(), RenameFault::gone);
}

TEST(RenameRingtone, FixesANameThatIsNotUtf8) {
    testsupport::TemporaryFolder folder;
    const fs::path bad = folder.path() / "bad\xFF.mp3";
    testsupport::writeBytes(bad, "bytes");
    const auto renamed = ringtones::renameRingtone(bad, "good.mp3");
    EXPECT_TRUE(renamed.ok()) << renamed.message();
    EXPECT_EQ(testsupport::readBytes(folder.path() / "good.mp3"), "bytes");
}

}  // namespace
