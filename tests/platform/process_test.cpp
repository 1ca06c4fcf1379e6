// Starting a detached program: it gets its arguments and the environment
// asked for on top of this one's.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string waitForFile(const std::filesystem::path& file) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().ends_with('\n')) return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(never written)";
}

TEST(StartDetached, TheProgramGetsTheEnvironmentAskedForOverThisOnes) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("started-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    ::setenv("QUORVEL_SCREEN", "left", 1);
    ::setenv("QUORVEL_KEPT", "kept", 1);
    ASSERT_TRUE(platform::startDetached(
        "/bin/sh",
        {"-c",
         platform::Text::fromGbkBytes("echo \"$QUORVEL_SCREEN|$QUORVEL_KEPT|$QUORVEL_NEW|$0\" > " +
                                      file.string()),
         "argument"},
        {"QUORVEL_SCREEN=right", "QUORVEL_NEW=new"}));
    EXPECT_EQ(waitForFile(file), "right|kept|new|argument\n");
    ::unsetenv("QUORVEL_SCREEN");
    ::unsetenv("QUORVEL_KEPT");
    std::filesystem::remove(file);
}

TEST(StartDetached, AProgramThatCannotStartIsReported) {
    EXPECT_FALSE(platform::startDetached("/nonexistent/program", {}, {"A=b"}));
}

}  // namespace
