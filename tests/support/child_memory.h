// Runs work in a child process and measures how much its peak resident
// memory grew, so that a test can bound the memory of a call without being
// taken down by it. The child's processor time is limited: work that would
// spin for minutes ends as a failure instead.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testsupport {

struct ChildRun {
    bool finished = false;  // the work returned (no signal, no limit hit)
    long grownKb = -1;      // the peak resident memory's growth during the work
    std::string said;       // what the work returned
};

inline long peakResidentKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// `prepare` runs first (to load libraries and warm their tables), then
// `work`, whose growth is measured.
inline ChildRun runInChild(const std::function<void()>& prepare,
                           const std::function<std::string()>& work, int cpuSeconds = 30) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        if (prepare) prepare();
        const long before = peakResidentKb();
        const std::string said = work();
        const std::string report = std::to_string(peakResidentKb() - before) + "\n" + said;
        for (size_t at = 0; at < report.size();) {
            const ssize_t n = ::write(pipe[1], report.data() + at, report.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) break;
        report.append(buffer, size_t(n));
    }
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return {};
    ChildRun run;
    run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty();
    if (!run.finished) return run;
    const size_t line = report.find('\n');
    run.grownKb = std::stol(report.substr(0, line));
    run.said = report.substr(line + 1);
    return run;
}

}  // namespace testsupport
