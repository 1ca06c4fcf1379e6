// A file written whole or not at all: the bytes go to a hidden file in the
// target's folder, which takes the target's name only once it is complete,
// and never in place of another file.
#pragma once

#include "maker/result.h"

#include <filesystem>

namespace maker {

enum class TakenName {
    refuse,  // an existing target is an error
    number,  // "NAME (2).EXT", "NAME (3).EXT", ... as downloads are named
};

class HiddenFile {
public:
    // Creates the hidden file beside `target`.
    static Result<HiddenFile> create(const std::filesystem::path& target);

    HiddenFile(HiddenFile&& other) noexcept;
    HiddenFile& operator=(HiddenFile&&) = delete;
    ~HiddenFile();  // removes the hidden file unless it was published

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Empties the file, to be written again from its start.
    Status rewind();

    // Flushes the file to disk and gives it the target's name (or, as
    // `taken` says, the next free numbered name): the name it now has.
    Result<std::filesystem::path> publish(TakenName taken);

private:
    HiddenFile(std::filesystem::path target, std::filesystem::path path, int fd)
        : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
};

// "NAME (n).EXT" beside `target`.
std::filesystem::path numberedName(const std::filesystem::path& target, int n);

}  // namespace maker
