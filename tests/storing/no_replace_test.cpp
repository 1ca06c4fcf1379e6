// The rule that stores a finished file: a free name taken in one step, a
// taken one never replaced, and the numbered names it tries.
#include "storing/no_replace.h"
#include "temporary_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next step reads or renames it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that can't be opened reads as an
    // empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RenameWithoutReplacing, TakesAFreeNameAndNeverATakenOne) {
    const testsupport::TemporaryFolder temporary;
    const fs::path& folder = temporary.path();
    write(folder / "new", "new bytes");
    // Different bytes from the source, so a replacement would show in the contents.
    write(folder / "taken", "other bytes");

    EXPECT_EQ(storing::renameWithoutReplacing(AT_FDCWD, (folder / "new").c_str(), AT_FDCWD,
                                              (folder / "taken").c_str()),
              EEXIST);
    // Checked before the reads below, whose system calls could change errno.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read(folder / "taken"), "other bytes");
    EXPECT_EQ(read(folder / "new"), "new bytes");

    EXPECT_EQ(storing::renameWithoutReplacing(AT_FDCWD, (folder / "new").c_str(), AT_FDCWD,
                                              (folder / "free").c_str()),
              0);
    EXPECT_EQ(read(folder / "free"), "new bytes");
    EXPECT_FALSE(fs::exists(folder / "new"));
}

TEST(NumberedName, TheNumberGoesBeforeTheExtensionAndTheNameStillFits) {
    struct Case {
        std::string name;
        // 1 leaves the name as it is; the numbers tried here from 2 up go in as " (n)".
        int number;
        // At most 255 bytes: 251 letters and ".wav" fill that, so " (2)" costs the stem four
        // letters, leaving 247.
        std::string numbered;
    } const cases[] = {
        {"晨曦花开DJ版.mp3", 1, "晨曦花开DJ版.mp3"},
        {"晨曦花开DJ版.mp3", 2, "晨曦花开DJ版 (2).mp3"},
        {"a.tar.gz", 3, "a.tar (3).gz"},
        {"tone", 2, "tone (2)"},
        {".hidden", 2, ".hidden (2)"},
        {"tone.", 2, "tone (2)."},
        {std::string(251, 'n') + ".wav", 2, std::string(247, 'n') + " (2).wav"},
        {std::string(255, 'n'), 10, std::string(250, 'n') + " (10)"},
        // 83 three-byte characters: the cut falls on a character's start.
        {[] {
             std::string s;
             for (int i = 0; i < 83; ++i) s += "铃";
             return s + ".wav";
         }(),
         2,
         [] {
             // The name is 249 + 4 = 253 bytes and " (2)" would make 257. The stem may keep 247
             // bytes, which is 82 whole characters (246) and one byte over, so the result has 254.
             std::string s;
             for (int i = 0; i < 82; ++i) s += "铃";
             return s + " (2).wav";
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(storing::numberedName(c.name, c.number), c.numbered);
}

}  // namespace
