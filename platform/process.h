// Starting another program, never through a shell: one that outlives this
// one, or one run to its end within a time limit.
#pragma once

#include "platform/text.h"

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

// Starts the program with the arguments (GBK texts, handed on in the system's
// UTF-8) in a session of its own, which outlives this one; it is never waited
// for, and is reaped when it ends while this one runs (runProgram, left running
// at once), so it leaves no zombie. Returns once it has been started: false
// when it could not be. environment holds NAME=value entries that the program
// gets on top of this one's environment, in place of those of the same names.
[[nodiscard]] bool startDetached(const std::filesystem::path& program,
                                 const std::vector<Text>& arguments,
                                 const std::vector<std::string>& environment = {});

struct RunOptions {
    std::chrono::milliseconds limit{10000};  // then it is killed
    bool output = true;                      // its standard output kept (else /dev/null)
    bool errors = false;                     // its standard error with it (else /dev/null)
    size_t outputLimit = 64 * 1024;          // bytes kept; the rest is read and dropped
    std::stop_token stop;                    // a stop asked for kills it at once
    // false: at the limit or the stop it is left running, in a session of its
    // own, and reaped once it ends (a desktop's opener that runs the program
    // it opens to that program's end).
    bool killAtEnd = true;
    // NAME=value entries it gets on top of this one's environment, in place
    // of those of the same names.
    std::vector<std::string> environment;
};

struct RunResult {
    enum class End {
        exited,      // by itself: exitCode
        signalled,   // by a signal of someone else's
        timedOut,    // killed at the limit (or left running: killAtEnd false)
        stopped,     // killed for the stop asked for (or left running)
        notStarted,  // error: the start's errno
    };
    End end = End::notStarted;
    int exitCode = -1;
    int error = 0;
    std::string output;
    [[nodiscard]] bool succeeded() const { return end == End::exited && exitCode == 0; }
};

// Runs the program (arguments[0], looked up on PATH when it has no slash;
// every argument in the system's bytes) with standard input from /dev/null,
// in a process group of its own, and waits for its end, its limit or the
// stop, whichever comes first. At the limit or the stop the whole group is
// killed; the child is always reaped before this returns, or, left running,
// by a thread of this module once it ends (joined when this program ends).
// Blocks: call it off the UI thread, or with a short limit.
[[nodiscard]] RunResult runProgram(const std::vector<std::string>& arguments,
                                   const RunOptions& options = {});

}  // namespace platform
