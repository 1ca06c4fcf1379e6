#include "send/kde_connect.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace sending {
namespace {

constexpr const char* kProgram = "kdeconnect-cli";
constexpr size_t kOutputLimit = 64 * 1024;

}  // namespace

CommandResult runCommand(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                         bool withErrors) {
    CommandResult result;
    if (arguments.empty()) return result;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return result;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd watch{pipe[0], POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (result.output.size() < kOutputLimit)
            result.output.append(buffer, std::min(size_t(n), kOutputLimit - result.output.size()));
    }
    ::close(pipe[0]);
    if (timedOut) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!timedOut && WIFEXITED(status)) {
        result.ran = true;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

std::vector<KdeDevice> parseDevices(std::string_view output) {
    std::vector<KdeDevice> devices;
    while (!output.empty()) {
        const size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        const size_t space = line.find(' ');
        if (space == 0 || space == std::string_view::npos || space + 1 >= line.size()) continue;
        const std::string_view id = line.substr(0, space);
        // An id is letters, digits and _ or - (KDE Connect's own are hex with _).
        bool plain = true;
        for (const char c : id)
            plain = plain && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                              (c >= 'A' && c <= 'Z') || c == '_' || c == '-');
        if (!plain) continue;
        devices.push_back({std::string(id), std::string(line.substr(space + 1))});
    }
    return devices;
}

bool kdeConnectPresent() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view folders = path;
    while (true) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        if (!folder.empty()) {
            const std::string candidate = std::string(folder) + "/" + kProgram;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
        }
        if (colon == std::string_view::npos) return false;
        folders.remove_prefix(colon + 1);
    }
}

std::vector<KdeDevice> availableDevices() {
    if (!kdeConnectPresent()) return {};
    const CommandResult result = runCommand({kProgram, "--list-available", "--id-name-only"},
                                            std::chrono::seconds(10), false);
    if (!result.ran || result.exitCode != 0) return {};
    return parseDevices(result.output);
}

CommandResult shareToDevice(const KdeDevice& device, const std::filesystem::path& file) {
    return runCommand({kProgram, "--device", device.id, "--share", file.string()},
                      std::chrono::seconds(60));
}

}  // namespace sending
