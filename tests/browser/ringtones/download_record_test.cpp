// Downloads under way as the folder shows them: the work files' names, the
// record's total and done bytes, and whether a download holds the file.
#include "browser/ringtones/download_record.h"
#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using ringtones::DownloadProgress;
namespace fs = std::filesystem;

// A name counts as work only if it is hidden and ends in ".xltd", or in ".xltd" and six more
// characters, which set extra: "Ab3x9Z" passes, "ABC" does not. Sixteen hex digits alone between
// the dots are a hash, so the file is work but its target stays empty.
TEST(WorkFileOf, TellsTheTargetOfEachOfTheEnginesNames) {
    const struct {
        const char* name;
        bool isWork;
        const char* target;
        bool extra;
    } cases[] = {
        {".song.mp3.xltd", true, "song.mp3", false},
        {".song.mp3.xltdAb3x9Z", true, "song.mp3", true},
        {".xltd-0123456789abcdef.xltd", true, "", false},
        {".xltd-0123456789abcdeX.xltd", true, "xltd-0123456789abcdeX", false},  // not a hash
        {".a.xltd.xltd", true, "a.xltd", false},
        {".song.mp3.xltd.rec", false, "", false},      // the record
        {".song.mp3.xltd.rec.new", false, "", false},  // a record being written
        {".song.mp3.xltdABC", false, "", false},
        {".xltd", false, "", false},
        {"..xltd", false, "", false},
        {"song.mp3.xltd", false, "", false},  // not hidden: the user's own file
        {".hidden", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto work = ringtones::workFileOf(c.name);
        ASSERT_EQ(work.has_value(), c.isWork);
        // For a name that is not work there is nothing to compare, so the last two columns of
        // those cases are filler.
        if (!work) continue;
        EXPECT_EQ(work->target, c.target);
        EXPECT_EQ(work->extra, c.extra);
    }
}

TEST(ParseDownloadRecord, ReadsTheTotalAndTheDoneBytes) {
    // The number before each field is its length in bytes, so a newline inside the value does not
    // end it: "a\nb c" is 5 bytes.
    const std::string head = "quorvel-resume 1\naddress 5 a\nb c\nvalidator 3 \"x\"\n";
    const struct {
        std::string text;
        bool valid;
        // Done is the union of the ranges, not their sum: 500 to 1000 and 0 to 600 add up to 1100
        // but cover 1000.
        uint64_t total, done;
    } cases[] = {
        {head + "total 1000\ndone 0 430\nend\n", true, 1000, 430},
        {head + "total 1000\ndone 0 100\ndone 500 1000\nend\n", true, 1000, 600},
        {head + "total 1000\ndone 500 1000\ndone 0 600\nend\n", true, 1000, 1000},  // overlap
        {head + "total 1000\nend\n", true, 1000, 0},
        {head + "total 0\nend\n", true, 0, 0},
        {head + "total 1000\ndone 0 430\n", false, 0, 0},        // torn: no closing line
        {head + "total 1000\ndone 0 1001\nend\n", false, 0, 0},  // past the total
        {head + "total 1000\ndone 40 40\nend\n", false, 0, 0},   // an empty range
        {head + "total 1000\ndone 0 430\nend\nx", false, 0, 0},  // bytes after the end
        {head + "total -1\nend\n", false, 0, 0},
        {"quorvel-resume 2\naddress 0 \nvalidator 0 \ntotal 1\nend\n", false, 0, 0},
        {"quorvel-resume 1\naddress 99 abc\nvalidator 0 \ntotal 1\nend\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto progress = ringtones::parseDownloadRecord(c.text);
        ASSERT_EQ(progress.has_value(), c.valid);
        if (progress) {
            EXPECT_EQ(*progress, (DownloadProgress{c.total, c.done}));
        }
    }
}

TEST(DownloadProgress, PercentIsRoundedDownAndReachesAHundredOnlyWhenDone) {
    EXPECT_EQ((DownloadProgress{1000, 430}.percent()), 43);
    EXPECT_EQ((DownloadProgress{1000, 999}.percent()), 99);
    EXPECT_EQ((DownloadProgress{1000, 1000}.percent()), 100);
    EXPECT_EQ((DownloadProgress{0, 0}.percent()), 0);
    // Half of the largest value times 100 does not fit in 64 bits, so a plain multiplication would
    // wrap. The largest value is odd, so its half falls just short of 50 % and rounds down to 49.
    EXPECT_EQ((DownloadProgress{UINT64_MAX, UINT64_MAX / 2}.percent()), 49);
}

TEST(WorkFileInUse, IsTrueWhileAnExclusiveLockIsHeldAndFalseAfter) {
    testsupport::TemporaryFolder folder;
    const fs::path work = folder.path() / ".a.mp3.xltd";
    testsupport::writeBytes(work, "abc");
    EXPECT_FALSE(ringtones::workFileInUse(work));
    // A flock lock belongs to the open file description, not the process, so a lock taken here
    // also stands against a separate open of the same file in this process.
    const int fd = ::open(work.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(ringtones::workFileInUse(work));
    // Looking took nothing: the lock is still the holder's alone.
    const int other = ::open(work.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    ::close(fd);
    // Closing the only descriptor of that description released the lock, with no explicit unlock.
    EXPECT_FALSE(ringtones::workFileInUse(work));
    EXPECT_FALSE(ringtones::workFileInUse(folder.path() / "missing"));
}

}  // namespace
