/*
 * Turns a download's resume state into text and back, and keeps it in a file that is replaced as a
 * whole. The text format itself belongs to work_file: records are converted to and from its type
 * on the way, range by range. Writing goes through a fresh file that is synced and then renamed
 * over the old one. The overloads taking a path open its parent folder and pass on to those taking
 * a folder descriptor, which stays the caller's to close.
 */
#include "engine/resume_record.h"

#include "storing/write_all.h"
#include "work_file/work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace engine {
namespace {

ResumeRecord fromWorkFile(work_file::Record in) {
    ResumeRecord record;
    record.address = std::move(in.address);
    record.validator = std::move(in.validator);
    record.total = in.total;
    for (const work_file::Range& range : in.done) record.done.add({range.start, range.end});
    return record;
}

}  // namespace

std::string formatResumeRecord(const ResumeRecord& record) {
    // Filled by position: validator comes before total here, the reverse of their order in
    // ResumeRecord.
    work_file::Record out{record.address, record.validator, record.total, {}};
    for (const ByteRange& range : record.done.ranges())
        out.done.push_back({range.start, range.end});
    return work_file::formatRecord(out);
}

std::optional<ResumeRecord> parseResumeRecord(std::string_view text) {
    std::optional<work_file::Record> record = work_file::parseRecord(text);
    if (!record) return std::nullopt;
    return fromWorkFile(std::move(*record));
}

bool writeResumeRecord(int folderFd, const std::string& name, const ResumeRecord& record) {
    const std::string text = formatResumeRecord(record);
    const std::string fresh = name + ".new";
    // O_EXCL makes the open fail if the name exists, even as a dangling link, so nothing already
    // there is written through.
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(folderFd, fresh.c_str(), kCreate, 0666);
    // Tried once more only if the leftover could be removed; a directory of that name, for
    // instance, makes the write fail.
    if (fd < 0 && errno == EEXIST && ::unlinkat(folderFd, fresh.c_str(), 0) == 0)
        fd = ::openat(folderFd, fresh.c_str(), kCreate, 0666);
    if (fd < 0) return false;
    // The data must reach the disk before the rename, or a crash could leave the record's name on
    // a file with missing contents.
    const bool written = storing::writeAll(fd, text) && ::fdatasync(fd) == 0;
    ::close(fd);
    // Both names lie in the same folder, so the rename replaces the old record in one step. On
    // failure the old record stays and the fresh file is removed.
    if (!written || ::renameat(folderFd, fresh.c_str(), folderFd, name.c_str()) != 0) {
        ::unlinkat(folderFd, fresh.c_str(), 0);
        return false;
    }
    return true;
}

std::optional<ResumeRecord> readResumeRecord(int folderFd, const std::string& name) {
    std::optional<work_file::Record> record = work_file::readRecord(folderFd, name);
    if (!record) return std::nullopt;
    return fromWorkFile(std::move(*record));
}

namespace {

// The folder of a path, open for the calls relative to it.
class ParentFolder {
public:
    // A bare name such as "a.rec" has an empty parent path, which open would reject, so the
    // current folder is opened instead.
    explicit ParentFolder(const std::filesystem::path& path)
        : fd_(::open(path.has_parent_path() ? path.parent_path().c_str() : ".",
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~ParentFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    ParentFolder(const ParentFolder&) = delete;
    ParentFolder& operator=(const ParentFolder&) = delete;
    [[nodiscard]] int fd() const { return fd_; }

private:
    // Owned by this object; negative when the folder could not be opened, which callers check
    // before use.
    int fd_;
};

}  // namespace

bool writeResumeRecord(const std::filesystem::path& path, const ResumeRecord& record) {
    const ParentFolder folder(path);
    return folder.fd() >= 0 && writeResumeRecord(folder.fd(), path.filename(), record);
}

std::optional<ResumeRecord> readResumeRecord(const std::filesystem::path& path) {
    const ParentFolder folder(path);
    if (folder.fd() < 0) return std::nullopt;
    return readResumeRecord(folder.fd(), path.filename());
}

}  // namespace engine
