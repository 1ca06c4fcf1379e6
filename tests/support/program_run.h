// Runs a program to its end for the benchmarks that time one: its standard
// output to /dev/null and its standard error into a file, and how it ended
// with its peak resident size. A child counts the pages of the process it
// was spawned from in its peak until it execs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct ProgramEnd {
    bool started = false;
    int status = -1;  // as wait4 gives it
    long peakKiB = 0;
    [[nodiscard]] bool ok() const {
        return started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// `meanwhile`, when given, runs between looks at the program (a turn of an
// event loop that must go on); without it the wait blocks.
inline ProgramEnd runToItsEnd(const std::vector<std::string>& arguments,
                              const std::filesystem::path& errors = "/dev/null",
                              const std::function<void()>& meanwhile = {}) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    ProgramEnd end;
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        end.started = true;
        rusage usage{};
        if (meanwhile)
            while (::wait4(pid, &end.status, WNOHANG, &usage) == 0) meanwhile();
        else
            ::wait4(pid, &end.status, 0, &usage);
        end.peakKiB = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    return end;
}

}  // namespace testsupport
