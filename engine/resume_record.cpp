#include "engine/resume_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace engine {
namespace {

constexpr std::string_view kFirstLine = "quorvel-resume 1\n";
constexpr std::string_view kLastLine = "end\n";
constexpr size_t kMaxRecordBytes = 1u << 20;

// Reads what the text holds next, moving past it.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool literal(std::string_view expected) {
        if (text_.substr(0, expected.size()) != expected) return false;
        text_.remove_prefix(expected.size());
        return true;
    }
    bool number(uint64_t& value) {
        const char* begin = text_.data();
        const auto [end, error] = std::from_chars(begin, begin + text_.size(), value);
        if (error != std::errc() || end == begin) return false;
        text_.remove_prefix(static_cast<size_t>(end - begin));
        return true;
    }
    // "<length> <bytes>\n"
    bool counted(std::string& value) {
        uint64_t length = 0;
        if (!number(length) || !literal(" ") || length > text_.size()) return false;
        value.assign(text_.substr(0, length));
        text_.remove_prefix(length);
        return literal("\n");
    }
    [[nodiscard]] bool atEnd() const { return text_.empty(); }
    [[nodiscard]] bool startsWith(std::string_view prefix) const {
        return text_.substr(0, prefix.size()) == prefix;
    }

private:
    std::string_view text_;
};

}  // namespace

std::string formatResumeRecord(const ResumeRecord& record) {
    std::string out(kFirstLine);
    out += "address " + std::to_string(record.address.size()) + " " + record.address + "\n";
    out += "validator " + std::to_string(record.validator.size()) + " " + record.validator + "\n";
    out += "total " + std::to_string(record.total) + "\n";
    for (const ByteRange& range : record.done.ranges())
        out += "done " + std::to_string(range.start) + " " + std::to_string(range.end) + "\n";
    out += kLastLine;
    return out;
}

std::optional<ResumeRecord> parseResumeRecord(std::string_view text) {
    if (text.size() > kMaxRecordBytes) return std::nullopt;
    Reader reader(text);
    ResumeRecord record;
    if (!reader.literal(kFirstLine) || !reader.literal("address ") ||
        !reader.counted(record.address) || !reader.literal("validator ") ||
        !reader.counted(record.validator) || !reader.literal("total ") ||
        !reader.number(record.total) || !reader.literal("\n"))
        return std::nullopt;
    while (reader.startsWith("done ")) {
        ByteRange range;
        if (!reader.literal("done ") || !reader.number(range.start) || !reader.literal(" ") ||
            !reader.number(range.end) || !reader.literal("\n"))
            return std::nullopt;
        if (range.start >= range.end || range.end > record.total) return std::nullopt;
        record.done.add(range);
    }
    if (!reader.literal(kLastLine) || !reader.atEnd()) return std::nullopt;
    return record;
}

bool writeResumeRecord(int folderFd, const std::string& name, const ResumeRecord& record) {
    const std::string text = formatResumeRecord(record);
    const std::string fresh = name + ".new";
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(folderFd, fresh.c_str(), kCreate, 0666);
    if (fd < 0 && errno == EEXIST && ::unlinkat(folderFd, fresh.c_str(), 0) == 0)
        fd = ::openat(folderFd, fresh.c_str(), kCreate, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == text.size() && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!written || ::renameat(folderFd, fresh.c_str(), folderFd, name.c_str()) != 0) {
        ::unlinkat(folderFd, fresh.c_str(), 0);
        return false;
    }
    return true;
}

std::optional<ResumeRecord> readResumeRecord(int folderFd, const std::string& name) {
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string text;
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[4096];
    while (whole) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) whole = false;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kMaxRecordBytes) whole = false;
    }
    ::close(fd);
    if (!whole) return std::nullopt;
    return parseResumeRecord(text);
}

namespace {

// The folder of a path, open for the calls relative to it.
class ParentFolder {
public:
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
