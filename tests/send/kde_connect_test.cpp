/*
 * Checks the parsing of device lines, listing and sharing through kdeconnect-cli, and what comes
 * back when the command fails, hangs or is absent. The fixture writes a shell script of that name
 * into a temporary folder at the front of PATH, so the functions under test run the script, and
 * its record of arguments is read back. PATH belongs to the whole process, so it is put back after
 * use.
 */
#include "send/kde_connect.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sending {
namespace {

namespace fs = std::filesystem;

TEST(ParseDevices, TakesIdAndNameLines) {
    const std::vector<KdeDevice> expected = {
        {"a1b2c3d4_e5f6", "Pixel 7"},
        {"0123abcd", reinterpret_cast<const char*>(u8"小米 手机")},
    };
    // The blank lines, the line without a name and those starting with -- and $(x) give no device,
    // and the carriage return is not kept in the name.
    EXPECT_EQ(parseDevices("a1b2c3d4_e5f6 Pixel 7\n0123abcd " +
                           std::string(reinterpret_cast<const char*>(u8"小米 手机")) +
                           "\r\n\n  \nnoname\n-- \n$(x) evil\n"),
              expected);
    EXPECT_TRUE(parseDevices("").empty());
}

// A fake kdeconnect-cli first on PATH, which records its arguments.
class FakeKdeConnect : public ::testing::Test {
protected:
    void SetUp() override {
        // getenv gives null when PATH is unset, and a string cannot be built from null.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (folder_.string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }
    void fake(const std::string& body) {
        const fs::path script = folder_ / "kdeconnect-cli";
        // One line for each argument and --- after each call let a test tell one argument with
        // spaces from two. The temporary stream is closed at the end of the statement, so the
        // script is complete before it is run; body comes last and decides output and exit status.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>'"
                              << (folder_ / "arguments").string() << "'\necho --- >>'"
                              << (folder_ / "arguments").string() << "'\n"
                              << body;
        ::chmod(script.c_str(), 0755);
    }
    std::string arguments() const {
        std::ifstream in(folder_ / "arguments");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    testsupport::TemporaryFolder temporary_;
    fs::path folder_ = temporary_.path();
    std::string oldPath_;
};

TEST_F(FakeKdeConnect, ListsReachableDevicesAndSharesAFileWithoutAShell) {
    // What it says on standard error is not a device.
    fake(
        "case \"$1\" in --list-available) echo 'abc_123 My Phone'; echo 'def456 Tab';"
        " echo '2 devices found' >&2;; esac\n");
    ASSERT_TRUE(kdeConnectPresent());
    const std::vector<KdeDevice> expected = {{"abc_123", "My Phone"}, {"def456", "Tab"}};
    EXPECT_EQ(availableDevices(), expected);
    // A shell would act on the quote, the spaces and $(a); the recorded argument must be this
    // exact path.
    const fs::path file = folder_ / "it's $(a) ring.m4r";
    const CommandResult shared = shareToDevice(expected[0], file);
    EXPECT_TRUE(shared.ok());
    EXPECT_EQ(shared->exitCode, 0);
    EXPECT_EQ(arguments(), "--list-available\n--id-name-only\n---\n--device\nabc_123\n--share\n" +
                               file.string() + "\n---\n");
}

TEST_F(FakeKdeConnect, AFailingOrHangingCommandIsAValue) {
    fake("echo 'no daemon' >&2; exit 3\n");
    EXPECT_TRUE(availableDevices().empty());
    const CommandResult failed = shareToDevice({"x", "y"}, "/tmp/a.mp3");
    // ok() tells that the command ran to its end, not that it succeeded: the exit status 3 is part
    // of the value, with the text from standard error.
    EXPECT_TRUE(failed.ok());
    EXPECT_EQ(failed->exitCode, 3);
    EXPECT_EQ(failed->output, "no daemon\n");
    // exec lets sleep take over the shell's process, so no separate child is there to outlive the
    // script.
    fake("exec sleep 30\n");
    const auto begun = std::chrono::steady_clock::now();
    const CommandResult hung = runCommand({"kdeconnect-cli"}, std::chrono::milliseconds(200));
    EXPECT_FALSE(hung.ok());
    EXPECT_EQ(hung.code(), CommandFault::timedOut);
    // This bound guards a wait for the command (it sleeps 30 s), not a speed.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
}

TEST(KdeConnect, AbsentWhenNotOnPath) {
    const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(kdeConnectPresent());
    EXPECT_TRUE(availableDevices().empty());
    const CommandResult missing = runCommand({"kdeconnect-cli"}, std::chrono::seconds(1));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.code(), CommandFault::notStarted);
    EXPECT_EQ(missing.message(), base::utf8(u8"kdeconnect-cli 无法启动"));
    ::setenv("PATH", old.c_str(), 1);
}

}  // namespace
}  // namespace sending
