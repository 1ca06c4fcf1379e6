/*
 * Opens a regular file and keeps its descriptor with the size, name and tag read at that moment,
 * and builds the header values and escaped text that describe a file to a client. openSendFile
 * makes its checks before it constructs a SendFile, so a new object holds an open descriptor. The
 * object owns it: a move hands it over, duplicate makes a second one, and the destructor closes
 * it. The text functions work from their argument alone and share no state.
 */
#include "send/send_file.h"

#include "base/percent_encode.h"
#include "base/utf8_literal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace sending {
namespace {

using base::utf8;

// Takes what follows the last dot: "Song.MP3" gives "mp3", "a.tar.gz" gives "gz". No dot, or a dot
// at the end, gives an empty string. Only A to Z are lowered, so the locale plays no part.
std::string lowerExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return extension;
}

// Why open(2) failed, in Chinese whatever the locale: strerror says it in
// English under the C locale the commands run in.
std::string openFailure(int error) {
    switch (error) {
        case ENOENT:
            return utf8(u8"文件不存在");
        case EACCES:
        case EPERM:
            return utf8(u8"没有读这个文件的权限");
        case ENOTDIR:
            return utf8(u8"路径里有一段不是文件夹");
        case ENAMETOOLONG:
            return utf8(u8"文件名太长");
        case EMFILE:
        case ENFILE:
            return utf8(u8"打开的文件太多");
        case EIO:
            return utf8(u8"读文件时出错（输入输出错误）");
        default:
            return utf8(u8"无法打开文件（错误号 ") + std::to_string(error) + utf8(u8"）");
    }
}

}  // namespace

SendFile::SendFile(SendFile&& other) noexcept
    : fd_(other.fd_),
      size_(other.size_),
      name_(std::move(other.name_)),
      etag_(std::move(other.etag_)),
      changeSeconds_(other.changeSeconds_),
      changeNanoseconds_(other.changeNanoseconds_) {
    // Leaves the source without a descriptor. Otherwise both destructors would close the same
    // number, the second perhaps after the system had given it to another file.
    other.fd_ = -1;
}

SendFile& SendFile::operator=(SendFile&& other) noexcept {
    // A move onto itself must do nothing: the close below would end the very descriptor that is
    // kept.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        name_ = std::move(other.name_);
        etag_ = std::move(other.etag_);
        changeSeconds_ = other.changeSeconds_;
        changeNanoseconds_ = other.changeNanoseconds_;
        other.fd_ = -1;
    }
    return *this;
}

SendFile::~SendFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<SendFile> SendFile::duplicate() const {
    // The copy shares the open file, its read offset included, but is closed independently. On a
    // moved-from object fd_ is -1, fcntl fails and the caller gets nullopt.
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    return SendFile(copy, size_, name_, etag_, changeSeconds_, changeNanoseconds_);
}

bool SendFile::changed() const {
    struct stat status {};
    // When the file cannot be examined it counts as changed, so a caller stops rather than sends.
    if (::fstat(fd_, &status) != 0) return true;
    return static_cast<uint64_t>(status.st_size) != size_ ||
           status.st_mtim.tv_sec != changeSeconds_ || status.st_mtim.tv_nsec != changeNanoseconds_;
}

base::Result<SendFile> openSendFile(const std::filesystem::path& path) {
    // O_NONBLOCK so that a FIFO planted under the name cannot hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // ELOOP is how O_NOFOLLOW reports a link at the last component, so it gets its own
        // message.
        if (errno == ELOOP) return base::fail(u8"这个文件是一个链接，不能发送");
        return base::fail(openFailure(errno));
    }
    struct stat status {};
    // The descriptor is examined, not the path, so the type checked is that of the file really
    // opened. Directories, FIFOs and devices end here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return base::fail(u8"这不是一个普通文件，不能发送");
    }
    // Non-blocking mode was wanted for the open alone. A failure to clear it is ignored, as the
    // file is known to be a regular one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    char tag[64];
    // Size 4096 changed at 1 s and 5 ns gives "1000-1000000005", quotes included. The nanoseconds
    // are padded to nine digits so that they cannot run into the seconds ambiguously.
    std::snprintf(tag, sizeof tag, "\"%llx-%llx%09llx\"",
                  static_cast<unsigned long long>(status.st_size),
                  static_cast<unsigned long long>(status.st_mtim.tv_sec),
                  static_cast<unsigned long long>(status.st_mtim.tv_nsec));
    return SendFile(fd, static_cast<uint64_t>(status.st_size), path.filename().string(), tag,
                    status.st_ctim.tv_sec, status.st_ctim.tv_nsec);
}

std::string contentTypeOf(std::string_view name) {
    const std::string extension = lowerExtension(name);
    if (extension == "m4r" || extension == "m4a") return "audio/mp4";
    if (extension == "ogg") return "audio/ogg";
    if (extension == "mp3") return "audio/mpeg";
    if (extension == "wav") return "audio/wav";
    return "application/octet-stream";
}

std::string contentDisposition(std::string_view name) {
    // The fallback keeps the printable ASCII that needs no quoting; a name
    // with no letter or digit left before its extension becomes "ringtone"
    // with its extension.
    std::string kept;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && c != '"' && c != '\\' && c != '%' && c != ';') kept += c;
    }
    const size_t dot = kept.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : kept.substr(dot + 1);
    // Without a dot this is the whole name. "铃声.m4r" keeps ".m4r", so the stem is empty and the
    // fallback becomes "ringtone.m4r"; "歌 1.m4r" keeps " 1.m4r" and becomes "1.m4r".
    std::string stem = kept.substr(0, dot);
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    while (!stem.empty() && stem.front() == ' ') stem.erase(0, 1);
    bool named = false;
    for (const char c : stem)
        named = named || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!named) stem = "ringtone";
    const std::string fallback = extension.empty() ? stem : stem + "." + extension;
    return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" +
           base::percentEncoded(name);
}

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the & of an entity just written is not escaped again. Both quote
    // marks are covered, which lets the result stand in an attribute value.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace sending
