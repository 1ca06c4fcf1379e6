#include "platform/process.h"

#include "base/worker.h"
#include "platform/codepage.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>

extern char** environ;

namespace platform {

bool startDetached(const std::filesystem::path& program, const std::vector<Text>& arguments,
                   const std::vector<std::string>& environment) {
    // The program's own path, never looked up on PATH.
    std::vector<std::string> command{program.has_parent_path() ? program.string()
                                                               : "./" + program.string()};
    for (const Text& argument : arguments) command.push_back(gbkToUtf8(argument));
    RunOptions options;
    options.limit = std::chrono::milliseconds(0);  // not waited for: left running at once
    options.output = false;
    options.killAtEnd = false;
    options.environment = environment;
    return runProgram(command, options).end != RunResult::End::notStarted;
}

namespace {

using Clock = std::chrono::steady_clock;

// A descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Reads what the pipe holds now; false at its end (or an error).
bool readSome(int fd, std::string& output, size_t limit) {
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (output.size() < limit)
                output.append(buffer, std::min(size_t(n), limit - output.size()));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

// The child's end, if it has ended (reaped).
std::optional<int> reaped(pid_t child) {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == child) return status;
    return std::nullopt;
}

// Reaps the children left running as they end: one thread, started when
// the first is left, that waits on their pidfds (or asks every 100 ms for
// one without), stopped and joined when this program ends.
class Reaper {
public:
    static Reaper& instance() {
        static Reaper reaper;
        return reaper;
    }
    void adopt(pid_t child, Descriptor& ended) {
        std::lock_guard lock(mutex_);
        children_.push_back({child, ended.fd});
        ended.fd = -1;
        // Without a thread, reaped once another is left, or by init after this ends.
        if (!thread_.started())
            (void)thread_.start("quorvel-reaper", [this](std::stop_token stop) { run(stop); });
        wake();
    }
    ~Reaper() {
        thread_.requestStop();
        wake();
        thread_.join();
        for (const auto& child : children_)
            if (child.ended >= 0) ::close(child.ended);
    }

private:
    struct Child {
        pid_t pid;
        int ended;  // its pidfd, or -1
    };
    Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void wake() {
        const uint64_t one = 1;
        if (wake_.fd >= 0) (void)!::write(wake_.fd, &one, sizeof one);
    }

    void run(std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::vector<pollfd> watched{{wake_.fd, POLLIN, 0}};
            bool asking = wake_.fd < 0;
            {
                std::lock_guard lock(mutex_);
                for (auto child = children_.begin(); child != children_.end();) {
                    if (reaped(child->pid)) {
                        if (child->ended >= 0) ::close(child->ended);
                        child = children_.erase(child);
                        continue;
                    }
                    if (child->ended >= 0)
                        watched.push_back({child->ended, POLLIN, 0});
                    else
                        asking = true;
                    ++child;
                }
            }
            (void)::poll(watched.data(), watched.size(), asking ? 100 : -1);
            uint64_t count = 0;
            if (wake_.fd >= 0) (void)!::read(wake_.fd, &count, sizeof count);
        }
    }

    std::mutex mutex_;
    std::vector<Child> children_;
    Descriptor wake_;
    base::Worker thread_;
};

}  // namespace

RunResult runProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
    RunResult result;
    if (arguments.empty()) {
        result.error = EINVAL;
        return result;
    }
    int ends[2] = {-1, -1};
    if (options.output && ::pipe2(ends, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    Descriptor reading(ends[0]);
    Descriptor writing(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.output)
        posix_spawn_file_actions_adddup2(&actions, writing.fd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (options.output && options.errors)
        posix_spawn_file_actions_adddup2(&actions, writing.fd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A group of its own, to be killed whole; no signal blocked or ignored
    // here (a terminal program blocks the ones it waits for) carried over.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    // One that may be left running gets a session of its own (a group too).
    posix_spawnattr_setflags(
        &attributes, short((options.killAtEnd ? POSIX_SPAWN_SETPGROUP : POSIX_SPAWN_SETSID) |
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view kept(*entry);
        const auto replaced = [&](const std::string& added) {
            const size_t equals = added.find('=');
            return equals != std::string::npos && kept.size() > equals &&
                   kept.substr(0, equals + 1) == std::string_view(added).substr(0, equals + 1);
        };
        if (std::none_of(options.environment.begin(), options.environment.end(), replaced))
            envp.push_back(*entry);
    }
    for (const auto& added : options.environment) envp.push_back(const_cast<char*>(added.c_str()));
    envp.push_back(nullptr);
    pid_t child = -1;
    const int spawned =
        ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    writing.reset();
    if (spawned != 0) {
        result.error = spawned;
        return result;
    }
    if (reading.fd >= 0) ::fcntl(reading.fd, F_SETFL, O_NONBLOCK);

    // The child's end is seen through a pidfd; without one (an old kernel),
    // by asking every 20 ms.
    Descriptor ended(int(::syscall(SYS_pidfd_open, child, 0)));
    Descriptor woken(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const std::stop_callback wake(options.stop, [&woken] {
        const uint64_t one = 1;
        if (woken.fd >= 0) (void)!::write(woken.fd, &one, sizeof one);
    });
    const auto deadline = Clock::now() + options.limit;
    std::optional<int> status;
    while (!(status = reaped(child))) {
        if (options.stop.stop_requested()) {
            result.end = RunResult::End::stopped;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.end = RunResult::End::timedOut;
            break;
        }
        pollfd watched[3] = {{reading.fd, POLLIN, 0}, {ended.fd, POLLIN, 0}, {woken.fd, POLLIN, 0}};
        int timeout = int(std::min<int64_t>(left.count(), 60'000));
        if (ended.fd < 0 || (woken.fd < 0 && options.stop.stop_possible()))
            timeout = std::min(timeout, 20);
        if (::poll(watched, 3, timeout) < 0 && errno != EINTR) timeout = 0;
        if (reading.fd >= 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            !readSome(reading.fd, result.output, options.outputLimit))
            reading.reset();  // its end: the child is waited for alone
    }
    if (!status && !options.killAtEnd) {
        Reaper::instance().adopt(child, ended);
        return result;
    }
    if (!status) {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
        int killed = 0;
        while (::waitpid(child, &killed, 0) < 0 && errno == EINTR) {
        }
        return result;
    }
    // What it wrote before it ended (a child of its own may hold the pipe on).
    if (reading.fd >= 0) (void)readSome(reading.fd, result.output, options.outputLimit);
    if (WIFEXITED(*status)) {
        result.end = RunResult::End::exited;
        result.exitCode = WEXITSTATUS(*status);
    } else {
        result.end = RunResult::End::signalled;
    }
    return result;
}

}  // namespace platform
