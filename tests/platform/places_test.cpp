// Where the programs keep their files: in a program folder the user can write
// to, or in the user's own folders.
#include "platform/places.h"

#include "platform/files.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

class Places : public ::testing::Test {
protected:
    // The order of these members matters: home is taken from the temporary folder, which has to
    // exist first.
    const testsupport::TemporaryFolder temporary;
    const fs::path home = temporary.path();
    const fs::path folderName = platform::systemName("铃声下载目录"_gbk);

    // HOME points into the temporary folder, and the XDG variables are removed so that the
    // settings of the machine running the tests have no say. The .config folder is made because a
    // test writes user-dirs.dirs there.
    void SetUp() override {
        fs::create_directories(home / ".config");
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_CACHE_HOME");
    }
};

TEST_F(Places, AWritableProgramFolderKeepsThePlacesBesideThePrograms) {
    // The second argument says whether the folder can be written, so /opt/q need not exist.
    const platform::Places places = platform::placesFor("/opt/q", true);
    EXPECT_EQ(places.downloadDir, fs::path("/opt/q") / folderName);
    EXPECT_EQ(places.listingCacheFile, fs::path("/opt/q/data/cache.html"));
    EXPECT_TRUE(places.inProgramFolder);
}

TEST_F(Places, AFolderThatCannotBeWrittenSendsThemToTheUsersFolders) {
    struct Case {
        const char* what;
        const char* userDirs;  // the line of user-dirs.dirs, or none
        const char* cacheHome;
        // Both are joined to home: a relative path lands below it, an empty one leaves home
        // itself, and an absolute one such as /srv/music replaces it.
        fs::path music, cache;
    } const cases[] = {
        {"no user-dirs.dirs: the home folder", nullptr, nullptr, "", ".cache/quorvel"},
        {"the music folder under $HOME", "XDG_MUSIC_DIR=\"$HOME/Musik\"", nullptr, "Musik",
         ".cache/quorvel"},
        {"an absolute music folder", "XDG_MUSIC_DIR=\"/srv/music\"", nullptr, "/srv/music",
         ".cache/quorvel"},
        {"XDG_CACHE_HOME", nullptr, "/var/cache/me", "", "/var/cache/me/quorvel"},
    };
    for (const auto& c : cases) {
        // Written anew for each case, so no line stays from the case before. The stream is a
        // temporary that closes at the end of the statement, before placesFor runs.
        std::ofstream(home / ".config" / "user-dirs.dirs")
            << "# written by xdg-user-dirs-update\n"
            << (c.userDirs ? c.userDirs : "") << "\n";
        // Set for this case only and removed at the end of the loop body, or the next case would
        // inherit it.
        if (c.cacheHome) ::setenv("XDG_CACHE_HOME", c.cacheHome, 1);
        const platform::Places places = platform::placesFor("/usr/lib/quorvel", false);
        EXPECT_EQ(places.downloadDir, home / c.music / folderName) << c.what;
        EXPECT_EQ(places.listingCacheFile, home / c.cache / "cache.html") << c.what;
        EXPECT_FALSE(places.inProgramFolder) << c.what;
        ::unsetenv("XDG_CACHE_HOME");
    }
}

}  // namespace
