/*
 * Follows a hidden work file from creation beside its target, through writing on its descriptor,
 * to one of two ends: published under the target's name or a numbered one, or removed when its
 * owner is destroyed. The tests check the folder's contents after each end, so both lost data and
 * leftovers show. Names at the file system's 255-byte limit are tried for the work file and for
 * the numbered name.
 */
#include "maker/output_file.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace maker {
namespace {

namespace fs = std::filesystem;

class OutputFile : public testing::Test {
protected:
    static void put(const fs::path& path, const std::string& bytes) {
        // The stream is a temporary, closed at the end of the statement, so the bytes can be read
        // back as soon as this returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void fill(HiddenFile& file, const std::string& bytes) {
        // A short write fails as well. ASSERT_EQ returns only from this helper, so the calling
        // test carries on after a failure.
        ASSERT_EQ(::write(file.fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    int entries() const { return int(std::distance(fs::directory_iterator(folder_), {})); }

    const testsupport::TemporaryFolder temporary_;
    const fs::path folder_ = temporary_.path();
};

TEST_F(OutputFile, IsHiddenBesideTheTargetUntilPublished) {
    const fs::path target = folder_ / "铃声.m4r";
    auto file = HiddenFile::create(target);
    ASSERT_TRUE(file) << file.message();
    EXPECT_EQ(file->path().parent_path(), folder_);
    EXPECT_EQ(file->path().filename().string()[0], '.');
    EXPECT_FALSE(fs::exists(target));
    fill(file.value(), "whole");
    const auto name = file->publish(TakenName::refuse);
    ASSERT_TRUE(name) << name.message();
    EXPECT_EQ(name.value(), target);
    EXPECT_EQ(read(target), "whole");
    EXPECT_EQ(entries(), 1);
    // Readable by others as any new file is under the umask, not 0600.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // The mask can only be read by setting it, hence the two calls above, the second putting it
    // back. With a mask of 022 the expected mode is 0644.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0666 & ~mask));
}

TEST_F(OutputFile, ATakenNameIsNeverReplaced) {
    const fs::path target = folder_ / "song.ogg";
    put(target, "theirs");
    {
        // The inner scope destroys the hidden file before the folder is counted below.
        auto file = HiddenFile::create(target);
        fill(file.value(), "ours");
        EXPECT_FALSE(file->publish(TakenName::refuse));
    }
    EXPECT_EQ(read(target), "theirs");
    EXPECT_EQ(entries(), 1);  // the hidden file went too

    put(folder_ / "song (2).ogg", "theirs too");
    // The first round finds 2 taken and gets 3. The second finds its predecessor's file there as
    // well and gets 4.
    for (const char* expected : {"song (3).ogg", "song (4).ogg"}) {
        auto file = HiddenFile::create(target);
        fill(file.value(), expected);
        const auto name = file->publish(TakenName::number);
        ASSERT_TRUE(name) << name.message();
        EXPECT_EQ(name->filename(), expected);
        EXPECT_EQ(read(name.value()), expected);
    }
    EXPECT_EQ(read(target), "theirs");
    EXPECT_EQ(read(folder_ / "song (2).ogg"), "theirs too");
}

TEST_F(OutputFile, AnAbandonedFileLeavesNothing) {
    {
        auto file = HiddenFile::create(folder_ / "x.wav");
        fill(file.value(), "half");
        // Ownership moves to the new object. Both are destroyed at the end of the scope, and the
        // file must be gone after that.
        HiddenFile moved = std::move(file.value());
    }
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(HiddenFile::create(folder_ / "missing" / "x.wav"));
    // The number goes before the last extension only, so "b.c" stays whole.
    EXPECT_EQ(numberedName("/a/b.c.mp3", 2), fs::path("/a/b.c (2).mp3"));
    // A numbered name still fits the file system, as the engine's do.
    EXPECT_EQ(numberedName("/a/" + std::string(251, 'n') + ".wav", 2),
              fs::path("/a/" + std::string(247, 'n') + " (2).wav"));
}

TEST_F(OutputFile, EveryNameThatFitsTheFolderCanBeSavedUnderIt) {
    // Up to the name limit, in ASCII and in three-byte characters, whose
    // work file would be 10 bytes too long with the whole name in it.
    const std::string han = "\xe9\x93\x83";  // 铃
    // With ".m4r" the ASCII names are 255, 250 and 244 bytes. Ten more bytes would bring the first
    // two to 265 and 260, over the limit, and the third to 254, just under it.
    const struct {
        std::string stem;
    } cases[] = {{std::string(251, 'a')}, {std::string(246, 'b')}, {std::string(240, 'c')}, {[&] {
                     // Whole characters are added while they fit: 83 of 3 bytes make 249, and 253
                     // with the extension.
                     std::string s;
                     while (s.size() + han.size() <= 251) s += han;
                     return s;
                 }()}};
    for (const auto& c : cases) {
        const fs::path target = folder_ / (c.stem + ".m4r");
        ASSERT_LE(target.filename().string().size(), 255u);
        auto file = HiddenFile::create(target);
        ASSERT_TRUE(file) << target.filename().string().size() << ": " << file.message();
        EXPECT_LE(file->path().filename().string().size(), 255u);
        EXPECT_EQ(file->path().filename().string()[0], '.');
        fill(file.value(), "x");
        const auto published = file->publish(TakenName::refuse);
        ASSERT_TRUE(published) << published.message();
        EXPECT_EQ(published.value(), target);
        EXPECT_EQ(read(target), "x");
    }
    // One file for each of the four stems, with no work file left.
    EXPECT_EQ(entries(), 4);
}

}  // namespace
}  // namespace maker
