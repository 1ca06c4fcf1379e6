/*
 * Keeps a task's download on disk: a locked work file in the target's folder and, beside it, a
 * record of the bytes it holds. open sweeps leftovers and locks the work file, or takes a freshly
 * named one that gets no record. write and read then work at byte offsets while record notes how
 * far the file is. A task ends through store, which gives the file its final name, or leave, which
 * keeps or deletes it. Names are looked up in one open folder, so open comes first and close last.
 */
#include "engine/task_files.h"

#include "engine/xldownload.h"
#include "storing/no_replace.h"
#include "work_file/work_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

namespace engine {
namespace {

constexpr int kMostNumbers = 1000;
constexpr size_t kFreshSuffix = work_file::kFreshSuffix;
constexpr int kTries = 8;
// Opening never blocks on whatever is in the way (a FIFO), and never follows a link.
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool sameFile(const struct stat& a, const struct stat& b) {
    // Inode numbers are unique only within one device, so both are compared.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name still leads to the open file: nobody removed or replaced it
// between its opening and its lock.
bool stillNamed(int folderFd, const std::string& name, int fd) {
    struct stat named {
    }, opened{};
    // A link put under the name is looked at itself, not followed, so it does not match the open
    // file.
    return ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &opened) == 0 && sameFile(named, opened);
}

WorkFileResult failure(int error) {
    // A link gives ELOOP under O_NOFOLLOW, a folder EISDIR, a socket ENXIO: the name is taken by
    // something that is no work file, and TaskFiles::open then turns to a fresh name.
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
    // With a second hard link, writes here would also change the file under its other name.
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) return WorkFileResult::blocked;
    // The lock belongs to this opening of the file, so two tasks of one process exclude each other
    // too. Closing the descriptor lets it go.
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
    // If the kernel gives too few bytes, the process id and a running counter vary the letters. A
    // name that is taken anyway is caught by O_EXCL in makeFreshWorkFile.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(::getpid() + ++counter * 7);
    }
    std::string suffix;
    for (const unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
    return suffix;
}

bool isFreshName(const std::string& name, const std::string& base) {
    return work_file::isFreshName(name, base);
}

bool exists(int folderFd, const std::string& name) {
    struct stat info {};
    // Even a link that leads nowhere counts as taking the name.
    return ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the file under name is a copy of the work file's own: a regular
// file of one name only (a hard link to a file elsewhere is someone else's,
// whatever its bytes) that holds exactly the work file's bytes.
bool holdsSameBytes(int folderFd, const std::string& name, int workFd) {
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat theirs {
    }, ours{};
    bool same = ::fstat(fd, &theirs) == 0 && ::fstat(workFd, &ours) == 0 &&
                S_ISREG(theirs.st_mode) && theirs.st_nlink == 1 && theirs.st_size == ours.st_size;
    static constexpr size_t kChunk = 64 * 1024;
    std::string a(kChunk, '\0'), b(kChunk, '\0');
    // Two empty files never enter the loop and count as the same.
    for (off_t at = 0; same && at < ours.st_size;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(kChunk, ours.st_size - at));
        const ssize_t n = ::pread(workFd, a.data(), want, at);
        // Asks for just what the first read gave, so a short read of the work file is no
        // difference, while a short one here is.
        const ssize_t m = n > 0 ? ::pread(fd, b.data(), static_cast<size_t>(n), at) : -1;
        same = n > 0 && m == n &&
               a.compare(0, static_cast<size_t>(n), b, 0, static_cast<size_t>(n)) == 0;
        // After a failed read n is -1, but same is false by then and the loop ends.
        at += n;
    }
    ::close(fd);
    return same;
}

}  // namespace

// The rename itself refuses a taken name, so no file can slip in between a check and the move. If
// the first name holds other bytes and the second the same ones, the work file is removed and the
// second name returned, without a further copy.
std::optional<std::string> storeFinishedFile(int folderFd, const std::string& workName, int workFd,
                                             const std::string& targetName) {
    for (int number = 1; number <= kMostNumbers; ++number) {
        const std::string name = storing::numberedName(targetName, number);
        const int error =
            storing::renameWithoutReplacing(folderFd, workName.c_str(), folderFd, name.c_str());
        if (error == 0) return name;
        // Another number helps only against a taken name; any other error ends the search.
        if (error != EEXIST) return std::nullopt;
        if (holdsSameBytes(folderFd, name, workFd)) {
            ::unlinkat(folderFd, workName.c_str(), 0);
            return name;
        }
    }
    return std::nullopt;
}

// On opened, fd is the locked file and the caller closes it; on any other result it is -1.
WorkFileResult openWorkFile(int folderFd, const std::string& name, int& fd) {
    for (int i = 0; i < kTries; ++i) {
        // An existing file is opened first, with its bytes untouched, since a record may go on
        // from them.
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
        // Busy with the name still there is taken as another holder. With the name gone, the file
        // was removed before the lock, and the next round makes a new one.
        if (result != WorkFileResult::busy || exists(folderFd, name)) return result;
    }
    return WorkFileResult::busy;
}

// base and name must be different strings: name is overwritten each round while base is still
// read.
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
    // The listing gets a descriptor of its own, because closedir closes it and folderFd must stay
    // open.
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
        // No record belongs to a freshly named file, so it goes whatever its size. The usual one
        // goes only when empty and without a record. The unlink comes while the lock is held, so a
        // task that opened the file meanwhile finds it no longer named and tries again.
        if (left && (!usual || (info.st_size == 0 && !exists(folderFd, names.record))))
            ::unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(listing);
}

int32_t TaskFiles::open(const std::filesystem::path& folder, const std::string& name) {
    folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) return xlCannotCreateDirectory;
    const HiddenNames hidden = hiddenNamesFor(name);
    workName_ = hidden.work;
    removeLeftoverWorkFiles(folderFd_, hidden);
    WorkFileResult result = openWorkFile(folderFd_, hidden.work, fd_);
    if (result == WorkFileResult::opened) {
        // Set only for the usual work file. With a fresh one it stays empty, and resumeRecordFor
        // then finds nothing.
        recordName_ = hidden.record;
    } else if (result == WorkFileResult::busy || result == WorkFileResult::blocked) {
        // Another task downloads to the same target, or something not ours
        // is in the way: this one takes a file of its own and cannot be
        // resumed.
        result = makeFreshWorkFile(folderFd_, hidden.work, workName_, fd_);
    }
    if (result == WorkFileResult::opened) return xlSuccess;
    // A failed open leaves no descriptor behind.
    close();
    return result == WorkFileResult::tooLong ? xlInvalidFileName : xlCannotCreateDirectory;
}

std::optional<ResumeRecord> TaskFiles::resumeRecordFor(const std::string& address) const {
    if (recordName_.empty()) return std::nullopt;
    std::optional<ResumeRecord> record = readResumeRecord(folderFd_, recordName_);
    struct stat info {};
    // The size must reach the end of the last range, not just the byte count: ranges 0-100 and
    // 900-1000 hold 200 bytes but need a file of 1000. A record kept without its validator is
    // refused here.
    const bool holds = record && record->address == address && !record->validator.empty() &&
                       ::fstat(fd_, &info) == 0 && !record->done.ranges().empty() &&
                       static_cast<uint64_t>(info.st_size) >= record->done.size() &&
                       static_cast<uint64_t>(info.st_size) >= record->done.ranges().back().end;
    return holds ? record : std::nullopt;
}

void TaskFiles::record(const ResumeRecord& record) {
    (void)::fdatasync(fd_);
    // The counts move only when the record was written, so after a failure keepRecord still sees a
    // difference and tries again later.
    if (writeResumeRecord(folderFd_, recordName_, record)) {
        recordedBytes_ = record.done.size();
        recorded_ = true;
    }
}

// For a resumed task the record is on disk already, so only the counts are set; keepRecord then
// writes nothing until done changes size.
void TaskFiles::recordedAlready(uint64_t bytes) {
    recordedBytes_ = bytes;
    recorded_ = true;
}

// The name is kept, so a task that starts over can record again.
void TaskFiles::removeRecord() {
    if (!recordName_.empty()) ::unlinkat(folderFd_, recordName_.c_str(), 0);
    recorded_ = false;
    recordedBytes_ = 0;
}

// Returns 0 or an errno value. A partial write goes on where it stopped: if 60 of 100 bytes at
// 1000 are taken, the next call writes 40 at 1060.
int TaskFiles::write(const char* data, size_t size, uint64_t at) {
    size_t written = 0;
    while (written < size) {
        const ssize_t w =
            ::pwrite(fd_, data + written, size - written, static_cast<off_t>(at + written));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        // A write that takes nothing is reported as a full disk instead of being repeated forever.
        if (w == 0) return ENOSPC;
        written += static_cast<size_t>(w);
    }
    return 0;
}

std::optional<uint64_t> TaskFiles::freeBytes() const {
    struct statvfs info {};
    if (::fstatvfs(folderFd_, &info) != 0) return std::nullopt;
    // f_bavail leaves out blocks reserved for the superuser, and counts in units of f_frsize: 1000
    // blocks of 4096 are 4096000 bytes.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

bool TaskFiles::read(char* data, size_t size, uint64_t at) const {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd_, data + got, size - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        // The file's end before size bytes is a failure too, and data may then be partly filled.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

void TaskFiles::empty() {
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && info.st_size > 0) (void)::ftruncate(fd_, 0);
}

std::optional<std::string> TaskFiles::store(uint64_t total, const std::string& targetName) {
    // The file has the whole's size already, unless a longer version of it
    // was there before.
    struct stat info {};
    const bool sized =
        ::fstat(fd_, &info) == 0 && (static_cast<uint64_t>(info.st_size) == total ||
                                     ::ftruncate(fd_, static_cast<off_t>(total)) == 0);
    std::optional<std::string> stored;
    if (sized) stored = storeFinishedFile(folderFd_, workName_, fd_, targetName);
    removeRecord();
    // On success the work name is gone already, by the rename or by the unlink beside an equal
    // file. On failure the bytes go with the record, so nothing is left to resume.
    if (!stored) ::unlinkat(folderFd_, workName_.c_str(), 0);
    return stored;
}

// The names are removed before close, which gives up both the folder descriptor they need and the
// lock.
void TaskFiles::leave(bool keep) {
    if (!keep) {
        ::unlinkat(folderFd_, workName_.c_str(), 0);
        removeRecord();
    }
    close();
}

// Can be called again: abandon closes once through leave and once through closeEverything, and the
// -1 keeps the second call from closing a number reused elsewhere.
void TaskFiles::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
}

}  // namespace engine
