// The desktop's trash: the user's own, made on a fresh account, and the
// trash at the top of another file system (a tmpfs mounted in a private
// mount namespace of a child process); the records file managers read;
// names the trash holds already; nothing written where nobody looks.
#include "platform/trash.h"
#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::TrashFault;

int modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

size_t entries(const fs::path& folder) {
    std::error_code error;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder, error), {}));
}

// A fresh account: a home with nothing in it, XDG_DATA_HOME unset, and the
// working folder elsewhere, empty.
class FreshAccount : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = root_.path() / "home";
        work_ = root_.path() / "work";
        fs::create_directories(home_);
        fs::create_directories(work_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ASSERT_EQ(::chdir(work_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(entries(work_), 0u) << "written into the working folder";
        (void)::chdir("/");
    }
    testsupport::TemporaryFolder root_;
    fs::path home_, work_;
};

TEST_F(FreshAccount, MakesTheUsersTrashAndMovesTheFileIntoIt) {
    const fs::path folder = home_ / "Music" / "铃声下载目录";
    fs::create_directories(folder);
    const fs::path file = folder / "🎵 한국é 100%.mp3";
    testsupport::writeBytes(file, "the ringtone");

    const platform::Trashed trashed = platform::moveToTrash(file);
    ASSERT_TRUE(trashed.ok()) << trashed.message();
    const fs::path trash = home_ / ".local/share/Trash";
    EXPECT_EQ(*trashed, trash / "files" / "🎵 한국é 100%.mp3");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(testsupport::readBytes(*trashed), "the ringtone");
    for (const fs::path& made : {trash, trash / "files", trash / "info"})
        EXPECT_EQ(modeOf(made), 0700) << made;
    const std::string record =
        testsupport::readBytes(trash / "info" / "🎵 한국é 100%.mp3.trashinfo");
    const std::string path = "Path=" + (folder.parent_path().string()) +
                             "/%E9%93%83%E5%A3%B0%E4%B8%8B%E8%BD%BD%E7%9B%AE%E5%BD%95/"
                             "%F0%9F%8E%B5%20%ED%95%9C%EA%B5%AD%C3%A9%20100%25.mp3\n";
    EXPECT_TRUE(record.starts_with("[Trash Info]\n" + path + "DeletionDate=")) << record;
    EXPECT_EQ(record.size(),
              ("[Trash Info]\n" + path + "DeletionDate=2026-12-31T23:59:59\n").size());
}

TEST_F(FreshAccount, ANameTheTrashHoldsTakesANumberAndEachKeepsItsRecord) {
    fs::create_directories(home_ / "a");
    fs::create_directories(home_ / "b");
    testsupport::writeBytes(home_ / "a" / "song.mp3", "first");
    testsupport::writeBytes(home_ / "b" / "song.mp3", "second");
    const auto first = platform::moveToTrash(home_ / "a" / "song.mp3");
    const auto second = platform::moveToTrash(home_ / "b" / "song.mp3");
    ASSERT_TRUE(first.ok()) << first.message();
    ASSERT_TRUE(second.ok()) << second.message();
    const fs::path trash = home_ / ".local/share/Trash";
    EXPECT_EQ(*second, trash / "files" / "song (2).mp3");
    EXPECT_EQ(testsupport::readBytes(*first), "first");
    EXPECT_EQ(testsupport::readBytes(*second), "second");
    EXPECT_NE(testsupport::readBytes(trash / "info" / "song (2).mp3.trashinfo")
                  .find("Path=" + (home_ / "b" / "song.mp3").string() + "\n"),
              std::string::npos);
}

TEST_F(FreshAccount, ARelativeDataFolderIsNoTrash) {
    // "share" would be a folder of the working folder: the home's is taken.
    ::setenv("XDG_DATA_HOME", "share", 1);
    testsupport::writeBytes(home_ / "x.mp3", "x");
    const auto trashed = platform::moveToTrash(home_ / "x.mp3");
    ASSERT_TRUE(trashed.ok()) << trashed.message();
    EXPECT_EQ(*trashed, home_ / ".local/share/Trash/files/x.mp3");
}

TEST_F(FreshAccount, WithoutAHomeTheFileStays) {
    // The file system's top is the root folder, whose trash only root may
    // make (and would, as the trash of that file system).
    if (::geteuid() == 0) GTEST_SKIP() << "root may make the root folder's trash";
    // A temporary folder on a file system of its own (a tmpfs /tmp) has a
    // top whose trash the user may make.
    struct stat here {
    }, top{};
    ASSERT_EQ(::stat(root_.path().c_str(), &here), 0);
    ASSERT_EQ(::stat("/", &top), 0);
    if (here.st_dev != top.st_dev)
        GTEST_SKIP() << "the temporary folder is not on the root's file system";
    ::unsetenv("HOME");
    testsupport::writeBytes(root_.path() / "x.mp3", "x");
    const platform::Trashed refused = platform::moveToTrash(root_.path() / "x.mp3");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.code(), TrashFault::noTrash);
    EXPECT_TRUE(fs::exists(root_.path() / "x.mp3"));
    EXPECT_FALSE(fs::exists(home_ / ".local"));
}

TEST_F(FreshAccount, AFileThatIsGoneIsSaidToBe) {
    const platform::Trashed missing = platform::moveToTrash(home_ / "none.mp3");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.code(), TrashFault::gone);
}

// Runs the check in a child process with a tmpfs mounted at mountPoint in a
// mount namespace of its own (as root, or in a user namespace of its own);
// the check's failures are the child's exit status. Skips where the system
// allows neither.
void onTmpfs(const fs::path& mountPoint, const std::function<int()>& check) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
            // The user stays itself inside.
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
        }
        // Nothing mounted here reaches the namespace outside.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "mode=0777") != 0) ::_exit(77);
        ::_exit(check());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed";
}

TEST_F(FreshAccount, AFileOnAnotherFileSystemGoesToTheTrashAtItsTop) {
    const fs::path top = root_.path() / "stick";
    fs::create_directories(top);
    onTmpfs(top, [&]() -> int {
        const fs::path folder = top / "铃声下载目录";
        fs::create_directories(folder);
        testsupport::writeBytes(folder / "a.mp3", "on the stick");
        const auto trashed = platform::moveToTrash(folder / "a.mp3");
        if (!trashed.ok()) return 1;
        const fs::path trash = top / (".Trash-" + std::to_string(::getuid()));
        if (*trashed != trash / "files" / "a.mp3") return 2;
        if (testsupport::readBytes(*trashed) != "on the stick") return 3;
        if (modeOf(trash) != 0700 || modeOf(trash / "info") != 0700) return 4;
        // The record's path is relative to the top, so that it holds
        // wherever the stick is mounted next.
        const std::string record = testsupport::readBytes(trash / "info" / "a.mp3.trashinfo");
        if (record.find("\nPath=%E9%93%83%E5%A3%B0%E4%B8%8B%E8%BD%BD%E7%9B%AE%E5%BD%95/a.mp3\n") ==
            std::string::npos)
            return 5;
        // Nothing went to the user's trash on the other file system.
        if (fs::exists(home_ / ".local")) return 6;

        // An administrator's sticky .Trash holds a folder for each user.
        fs::create_directory(top / ".Trash");
        fs::permissions(top / ".Trash", fs::perms::all | fs::perms::sticky_bit);
        testsupport::writeBytes(folder / "b.mp3", "b");
        const auto shared = platform::moveToTrash(folder / "b.mp3");
        if (!shared.ok()) return 7;
        if (*shared != top / ".Trash" / std::to_string(::getuid()) / "files" / "b.mp3") return 8;

        // Where neither can be had, the file stays and the caller is told.
        fs::remove_all(top / ".Trash");
        fs::remove_all(trash);
        testsupport::writeBytes(trash, "a file in the trash's place");
        testsupport::writeBytes(folder / "c.mp3", "c");
        const platform::Trashed refused = platform::moveToTrash(folder / "c.mp3");
        if (refused.ok() || refused.code() != TrashFault::noTrash) return 9;
        if (testsupport::readBytes(folder / "c.mp3") != "c") return 10;
        return 0;
    });
}

}  // namespace
