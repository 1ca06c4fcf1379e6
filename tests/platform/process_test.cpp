// Starting a detached program: it gets its arguments and the environment
// asked for on top of this one's. Running one to its end: its status and
// output, its limit and a stop (the whole group killed, the child reaped),
// and a child that closes its output or leaves a grandchild holding it.
#include "platform/process.h"

#include "base/worker.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <thread>

namespace {

// Reads the file anew up to 500 times, 10 ms apart, so about 5 s of sleeping at most. A trailing
// newline is taken as the sign that the writer is done, since the shell's echo writes it last; a
// file seen empty or half written is simply read again. The marker text returned otherwise has no
// newline and so can't be mistaken for content.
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
    // A file left by an earlier process with the same id would satisfy waitForFile at once.
    std::filesystem::remove(file);
    ::setenv("QUORVEL_SCREEN", "left", 1);
    ::setenv("QUORVEL_KEPT", "kept", 1);
    // The three variables cover one replaced, one inherited and one added. With sh -c the word
    // after the script becomes $0, which shows that arguments past the script arrive too.
    ASSERT_TRUE(platform::startDetached(
        "/bin/sh",
        {"-c",
         platform::Text::fromGbkBytes("echo \"$QUORVEL_SCREEN|$QUORVEL_KEPT|$QUORVEL_NEW|$0\" > " +
                                      file.string()),
         "argument"},
        {"QUORVEL_SCREEN=right", "QUORVEL_NEW=new"}));
    // A true result says only that the program started, so its output has to be waited for.
    EXPECT_EQ(waitForFile(file), "right|kept|new|argument\n");
    ::unsetenv("QUORVEL_SCREEN");
    ::unsetenv("QUORVEL_KEPT");
    std::filesystem::remove(file);
}

TEST(StartDetached, AProgramThatCannotStartIsReported) {
    EXPECT_FALSE(platform::startDetached("/nonexistent/program", {}, {"A=b"}));
}

using platform::RunOptions;
using platform::RunResult;
using namespace std::chrono_literals;

// No child of this process is left unreaped.
bool noChildLeft() {
    // With WNOHANG, waitpid gives 0 for a child still running and a process id for a zombie; only
    // -1 with ECHILD means no child at all. The check covers the whole process, so no test may
    // leave an unrelated child behind.
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

RunOptions within(std::chrono::milliseconds limit, bool errors = false) {
    RunOptions options;
    options.limit = limit;
    options.errors = errors;
    return options;
}

// The bounds below guard a wait for a child that sleeps 30 s, not a speed.
TEST(RunProgram, EndsAsTheChildEndsOrIsKilled) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        RunOptions options;
        RunResult::End end;
        // -1 is expected wherever the child did not exit by itself, whether killed at the limit or
        // by a signal.
        int exitCode;
        std::string output;
    };
    const Case cases[] = {
        {"its status and output, not its errors",
         {"sh", "-c", "echo out; echo err >&2; exit 3"},
         within(10s),
         RunResult::End::exited,
         3,
         "out\n"},
        {"its errors with its output",
         {"sh", "-c", "echo out; echo err >&2"},
         within(10s, true),
         RunResult::End::exited,
         0,
         "out\nerr\n"},
        {"arguments as they are, no shell",
         {"printf", "%s|", "a b", "$(x)", "'"},
         within(10s),
         RunResult::End::exited,
         0,
         "a b|$(x)|'|"},
        {"killed at the limit", {"sleep", "30"}, within(200ms), RunResult::End::timedOut, -1, ""},
        {"its output closed, still running: killed at the limit",
         {"sh", "-c", "echo early; exec >&-; sleep 30"},
         within(300ms),
         RunResult::End::timedOut,
         -1,
         "early\n"},
        {"a signal blocked here is not blocked there",
         {"sh", "-c", "kill -TERM $$; sleep 30"},
         within(20s),
         RunResult::End::signalled,
         -1,
         ""},
    };
    // quorvel-send blocks the signals it waits for; its children must not.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    // A child inherits the signal mask through fork and exec. Were it passed on as it is, the last
    // case's TERM would stay pending, the sleep would go on, and the run would end as timedOut at
    // 20 s instead of signalled.
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    for (const auto& c : cases) {
        const auto begun = std::chrono::steady_clock::now();
        const RunResult result = platform::runProgram(c.arguments, c.options);
        EXPECT_EQ(result.end, c.end) << c.what;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(result.output, c.output) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 15s) << c.what;
        EXPECT_TRUE(noChildLeft()) << c.what;
    }
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
}

TEST(RunProgram, AtTheLimitTheWholeGroupIsKilled) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("grandchild-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    // $! is the id of the background sleep, and wait keeps the shell alive, so the limit is what
    // ends the run. Killing the shell alone would leave the sleep running.
    const RunResult result = platform::runProgram(
        {"sh", "-c", "sleep 30 & echo $! > " + file.string() + "; wait"}, within(500ms));
    EXPECT_EQ(result.end, RunResult::End::timedOut);
    const std::string pid = waitForFile(file);
    ASSERT_NE(pid, "(never written)");
    // Killed with its group: gone, or a zombie until its new parent reaps it.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        // The id still carries echo's newline, which is cut off here. In "12 (sleep) Z 1" the
        // state letter stands two characters past the closing parenthesis; the last one is looked
        // for because a command name may itself hold parentheses.
        std::ifstream stat("/proc/" + pid.substr(0, pid.size() - 1) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        gone = !stat || (close != std::string::npos && text.substr(close + 2, 1) == "Z");
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << pid;
    std::filesystem::remove(file);
}

TEST(RunProgram, EndsWithTheChildThoughAGrandchildHoldsItsOutput) {
    const auto begun = std::chrono::steady_clock::now();
    // The background sleep inherits the output pipe, so end of file won't come for 30 s. The run
    // has to end on the child's exit instead.
    const RunResult result =
        platform::runProgram({"sh", "-c", "sleep 30 & echo $!; exit 4"}, within(20s));
    EXPECT_EQ(result.end, RunResult::End::exited);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 15s);
    const int grandchild = std::atoi(result.output.c_str());
    // kill reads 0 as the caller's own group, and 1 is init, so an output that failed to parse
    // must not reach the call below.
    ASSERT_GT(grandchild, 1);
    ::kill(grandchild, SIGKILL);
}

// An opener that runs the program it opens: not killed at the limit, and
// reaped by the module once it ends (a zombie keeps its /proc entry).
TEST(RunProgram, LeftRunningAtTheLimitItIsReapedOnceItEnds) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("left-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    // The child lives about a second, well past this limit, so it is still running when the call
    // returns.
    RunOptions options = within(200ms);
    options.killAtEnd = false;
    options.output = false;
    const RunResult result =
        platform::runProgram({"sh", "-c", "echo $$ > " + file.string() + "; sleep 1"}, options);
    EXPECT_EQ(result.end, RunResult::End::timedOut);
    const std::string line = waitForFile(file);
    ASSERT_NE(line, "(never written)");
    const pid_t left = pid_t(std::stoi(line));
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(::kill(left, 0), 0);
    const std::filesystem::path entry = "/proc/" + std::to_string(left);
    for (int i = 0; i < 1000 && std::filesystem::exists(entry); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists(entry));
    std::filesystem::remove(file);
}

TEST(RunProgram, AStopKillsItAtOnce) {
    std::stop_source source;
    RunOptions options = within(60s);
    options.stop = source.get_token();
    RunResult result;
    base::Worker running;
    // The worker's own stop token is ignored; the run listens to the separate source. The stop may
    // come before or after the child starts, and both must end as stopped.
    ASSERT_TRUE(running.start("sleep-runner", [&](std::stop_token) {
        result = platform::runProgram({"sleep", "30"}, options);
    }));
    source.request_stop();
    const auto begun = std::chrono::steady_clock::now();
    // result is written on the worker's thread, so it may be read only after the join.
    running.join();
    EXPECT_EQ(result.end, RunResult::End::stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 15s);
    EXPECT_TRUE(noChildLeft());
}

TEST(RunProgram, AProgramThatCannotStartSaysWhy) {
    const RunResult missing = platform::runProgram({"/nonexistent/program"});
    EXPECT_EQ(missing.end, RunResult::End::notStarted);
    EXPECT_EQ(missing.error, ENOENT);
    // A bare name that is not on PATH and an empty argument list must fail in the same way as a
    // missing path.
    EXPECT_EQ(platform::runProgram({"no-such-program-on-path-at-all"}).end,
              RunResult::End::notStarted);
    EXPECT_EQ(platform::runProgram({}).end, RunResult::End::notStarted);
}

TEST(RunProgram, KeepsOnlyTheOutputLimit) {
    RunOptions options = within(10s);
    options.outputLimit = 1000;
    // 100,000 bytes are more than a Linux pipe holds by default (65,536). A reader that stopped at
    // 1000 but kept the pipe open would leave head blocked until the limit.
    const RunResult result =
        platform::runProgram({"sh", "-c", "head -c 100000 /dev/zero; echo done >&2"}, options);
    EXPECT_EQ(result.end, RunResult::End::exited);
    EXPECT_EQ(result.output.size(), 1000u);
}

}  // namespace
