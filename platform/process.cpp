#include "platform/process.h"

#include "platform/codepage.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

extern char** environ;

namespace platform {

bool startDetached(const std::filesystem::path& program, const std::vector<Text>& arguments,
                   const std::vector<std::string>& environment) {
    // Everything the children need is made before fork: after it, in a
    // program with threads, they call only async-signal-safe functions.
    std::vector<std::string> strings;
    strings.push_back(program.string());
    for (const Text& argument : arguments) strings.push_back(gbkToUtf8(argument));
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> added = environment;
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view kept(*entry);
        const auto replaced = [&](const std::string& entryAdded) {
            const size_t equals = entryAdded.find('=');
            return kept.size() > equals &&
                   kept.substr(0, equals + 1) == entryAdded.substr(0, equals + 1);
        };
        if (std::none_of(added.begin(), added.end(), replaced)) envp.push_back(*entry);
    }
    for (auto& s : added) envp.push_back(s.data());
    envp.push_back(nullptr);

    // The grandchild reports a failed exec through a pipe that closes on exec.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace platform
