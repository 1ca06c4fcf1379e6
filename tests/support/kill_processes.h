// Ending the processes a test started without keeping their ids: every
// process of this user whose program is a given file (Download, started
// detached by Quorvel's menu).
#pragma once

#include <dirent.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

inline void killProcessesOf(const std::filesystem::path& program) {
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::error_code error;
        const std::filesystem::path exe =
            std::filesystem::read_symlink("/proc/" + std::string(entry->d_name) + "/exe", error);
        if (!error && exe == program) ::kill(pid, SIGKILL);
    }
    if (proc) ::closedir(proc);
}

}  // namespace testsupport
