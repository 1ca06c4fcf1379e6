#include "engine/task_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace engine {
namespace {

constexpr size_t kNameMax = NAME_MAX;
constexpr size_t kFreshSuffix = 6;
constexpr int kTries = 8;
// Opening never blocks on whatever is in the way (a FIFO), and never follows a link.
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name still leads to the open file: nobody removed or replaced it
// between its opening and its lock.
bool stillNamed(int folderFd, const std::string& name, int fd) {
    struct stat named {
    }, opened{};
    return ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &opened) == 0 && sameFile(named, opened);
}

WorkFileResult failure(int error) {
    if (error == ELOOP || error == EISDIR || error == ENXIO || error == ENOTDIR)
        return WorkFileResult::blocked;
    if (error == ENAMETOOLONG) return WorkFileResult::tooLong;
    return WorkFileResult::failed;
}

// Locks a work file just opened or made: a plain file of one name only, that
// nobody else holds and that is still under its name.
WorkFileResult lockWorkFile(int folderFd, const std::string& name, int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return WorkFileResult::failed;
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) return WorkFileResult::blocked;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? WorkFileResult::busy : WorkFileResult::failed;
    // A file removed by a leftover sweep between its opening and the lock
    // is tried again.
    if (!stillNamed(folderFd, name, fd)) return WorkFileResult::busy;
    // The descriptor was opened without blocking; writes block as usual.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return WorkFileResult::opened;
}

std::string randomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kFreshSuffix] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(::getpid() + ++counter * 7);
    }
    std::string suffix;
    for (const unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
    return suffix;
}

bool isFreshName(const std::string& name, const std::string& base) {
    if (name.size() != base.size() + kFreshSuffix || name.compare(0, base.size(), base) != 0)
        return false;
    for (size_t i = base.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool exists(int folderFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

HiddenNames hiddenNamesFor(const std::string& name) {
    std::string stem = "." + name;
    if (stem.size() + 16 > kNameMax) {
        uint64_t hash = 1469598103934665603ull;  // FNV-1a
        for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        stem = std::string(".xltd-") + hex;
    }
    return {stem + ".xltd", stem + ".xltd.rec"};
}

WorkFileResult openWorkFile(int folderFd, const std::string& name, int& fd) {
    for (int i = 0; i < kTries; ++i) {
        fd = ::openat(folderFd, name.c_str(), kOpenFlags);
        if (fd < 0 && errno == ENOENT)
            fd = ::openat(folderFd, name.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            if (errno == ENOENT || errno == EEXIST) continue;  // made or removed meanwhile
            return failure(errno);
        }
        const WorkFileResult result = lockWorkFile(folderFd, name, fd);
        if (result == WorkFileResult::opened) return result;
        ::close(fd);
        fd = -1;
        if (result != WorkFileResult::busy || exists(folderFd, name)) return result;
    }
    return WorkFileResult::busy;
}

WorkFileResult makeFreshWorkFile(int folderFd, const std::string& base, std::string& name,
                                 int& fd) {
    for (int i = 0; i < kTries * 4; ++i) {
        name = base + randomSuffix();
        // The file follows the umask, as any other that the user makes.
        fd = ::openat(folderFd, name.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failure(errno);
        }
        const WorkFileResult result = lockWorkFile(folderFd, name, fd);
        if (result == WorkFileResult::opened) return result;
        ::close(fd);
        fd = -1;
    }
    return WorkFileResult::failed;
}

void removeLeftoverWorkFiles(int folderFd, const HiddenNames& names) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const bool usual = name == names.work;
        if (!usual && !isFreshName(name, names.work)) continue;
        const int fd = ::openat(folderFd, name.c_str(), kOpenFlags);
        if (fd < 0) continue;
        struct stat info {};
        // Held by nobody: a running task keeps its work file locked.
        const bool left =
            lockWorkFile(folderFd, name, fd) == WorkFileResult::opened && ::fstat(fd, &info) == 0;
        if (left && (!usual || (info.st_size == 0 && !exists(folderFd, names.record))))
            ::unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(listing);
}

}  // namespace engine
