// A desktop opener of the test's own: an `xdg-open` first on PATH that notes
// each address it is given and answers with the exit status asked (0: opened;
// 3, as xdg-open says when the desktop has no program for it). Without a
// status, PATH holds no opener at all. PATH is put back at the end.
#pragma once

#include "temporary_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class FakeOpener {
public:
    explicit FakeOpener(std::optional<int> exitStatus) {
        log_ = folder_ / "opened";
        const char* path = std::getenv("PATH");
        if (path != nullptr) savedPath_ = path;
        if (exitStatus) {
            const std::filesystem::path script = folder_ / "xdg-open";
            std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string()
                                  << "'\nexit " << *exitStatus << "\n";
            ::chmod(script.c_str(), 0755);
            ::setenv("PATH", (folder_.string() + ":" + savedPath_).c_str(), 1);
        } else {
            ::setenv("PATH", folder_.c_str(), 1);
        }
    }
    ~FakeOpener() { ::setenv("PATH", savedPath_.c_str(), 1); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // The addresses it was given, in order.
    [[nodiscard]] std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    TemporaryFolder temporary_;
    std::filesystem::path folder_ = temporary_.path();
    std::filesystem::path log_;
    std::string savedPath_;
};

}  // namespace testsupport
