#include "platform/files.h"

#include "platform/codepage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {
namespace {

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

Text programDir() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    std::string path(buffer, static_cast<size_t>(length));
    const auto slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash);
    return utf8ToGbk(path);
}

std::string systemPath(const Text& path) { return gbkToUtf8(path); }

bool isDirectory(const Text& path) {
    struct stat info {};
    return ::stat(systemPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool createDirectory(const Text& path) { return ::mkdir(systemPath(path).c_str(), 0777) == 0; }

bool writeFile(const Text& path, const ByteSet& bytes) {
    FileDescriptor file(::open(systemPath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid()) return false;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;
    if (::ftruncate(file.get(), 0) != 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

ByteSet readFile(const Text& path) {
    FileDescriptor file(::open(systemPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return {};
    ByteSet bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

bool deleteFile(const Text& path) { return ::unlink(systemPath(path).c_str()) == 0; }

}  // namespace platform
