// A folder of a test's own: a fresh name in the temporary directory each
// time, so that two runs of one suite at once never share one, removed with
// everything in it when it goes out of scope.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace testsupport {

class TemporaryFolder {
public:
    // Throws when no folder can be made, which fails the test that asked.
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = pattern;
    }
    // Folders a test made read-only are opened again first, or their
    // entries could not go.
    ~TemporaryFolder() {
        namespace fs = std::filesystem;
        const auto writable = [](const fs::path& folder) {
            std::error_code ignored;
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        };
        std::error_code error;
        writable(path_);
        for (auto entry = fs::recursive_directory_iterator(path_, error);
             entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            if (error) break;
            if (entry->is_directory(error) && !entry->is_symlink(error)) writable(entry->path());
        }
        fs::remove_all(path_, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // A folder of that name inside (its parents made too).
    [[nodiscard]] std::filesystem::path folder(std::string_view name) const {
        const std::filesystem::path made = path_ / name;
        std::filesystem::create_directories(made);
        return made;
    }
    // A file of that name inside holding these bytes.
    std::filesystem::path file(std::string_view name, std::string_view bytes) const {
        const std::filesystem::path made = path_ / name;
        std::ofstream(made, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return made;
    }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
