/*
 * Wraps the POSIX file calls so that a failure comes back as false, or as an empty path or byte
 * string. An opened file belongs to a small owner that closes it on each way out, which for a
 * write also gives up the lock. Names travel as GBK text: safeFileName cleans them character by
 * character, and systemName turns a text into the UTF-8 path.
 */
#include "platform/files.h"

#include "platform/codepage.h"
#include "platform/gbk_table.h"
#include "storing/no_replace.h"
#include "storing/write_all.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

// Copying is deleted because two owners would close the same number twice, the second time perhaps
// a file opened in between.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

std::filesystem::path programDir() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path systemName(const Text& name) { return gbkToUtf8(name); }

bool isDirectory(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool createDirectory(const std::filesystem::path& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    // Opened without O_TRUNC, which would empty the file before the lock is had, even while
    // another writer holds it.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid()) return false;
    // LOCK_NB makes a held file fail at once instead of waiting. The lock is advisory and binds
    // only those who also call flock.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;
    if (::ftruncate(file.get(), 0) != 0) return false;
    return storing::writeAll(file.get(), bytes);
}

Bytes readFile(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return {};
    Bytes bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Drops what was read so far, so that part of a file is never taken for the whole.
        if (n < 0) return {};
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

bool deleteFile(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

Text safeFileName(const Text& name) {
    const std::string_view bytes(name.c_str());
    const gbk::Tables& tables = gbk::Tables::instance();
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const gbk::Character c = tables.characterAt(bytes, at);
        const auto b = static_cast<unsigned char>(bytes[at]);
        // A byte the code page does not define would reach the file system
        // as "?".
        const bool undefined = c.unit == u'?' && !(c.length == 1 && b == '?');
        // strchr also finds the terminating NUL, but b is never 0 here because bytes ends before
        // the first NUL.
        const bool forbidden =
            c.length == 1 && ((b >= 0x01 && b <= 0x1F) || std::strchr("\\/:*?\"<>|", b));
        if (undefined || forbidden)
            out.push_back('_');
        else
            out.append(bytes.substr(at, c.length));
        // Steps over a whole character: an undefined pair gives one "_", and in 0x81 0x5C the 0x5C
        // is never looked at as a backslash.
        at += c.length;
    }
    return Text::fromGbkBytes(out);
}

bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return storing::renameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0;
}

}  // namespace platform
