/*
 * Reads a list of file addresses into local paths, writes a path back as an address, and decides
 * whether a file can serve as a song. readUriList keeps a line that names no local file, with no
 * path set, and checkPlace later turns that into the remote refusal. checkSongFile goes from cheap
 * questions to dear ones: what the path is, whether it opens and reads, whether its name is UTF-8,
 * and only then the caller's probe.
 */
#include "browser/ringtones/song_file.h"

#include "platform/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace ringtones {

namespace fs = std::filesystem;

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of a percent-encoded text; nothing for a broken escape.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%41" has size 3, so 0 + 2 passes and gives 'A', while "%4"
        // has size 2 and is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<fs::path> localPath(std::string_view address) {
    constexpr std::string_view kScheme = "file://";
    if (address.size() < kScheme.size()) return std::nullopt;
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != kScheme[i]) return std::nullopt;
    std::string_view rest = address.substr(kScheme.size());
    // file:///path, or file://localhost/path; another host is not this machine.
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    // Checked before decoding, so a bare ? or # is refused while %3F and %23 still stand for those
    // characters in a file name.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    std::optional<std::string> bytes = percentDecoded(rest);
    // A decoded NUL would cut the path short at c_str(), and another file than the one named could
    // be opened.
    if (!bytes || bytes->find('\0') != std::string::npos) return std::nullopt;
    return fs::path(*bytes);
}

// The refusal with its clause.
base::Error<SongRefusal> refused(SongRefusal refusal) {
    switch (refusal) {
        case SongRefusal::remote:
            return base::fail(refusal, u8"这不是本机上的文件，请先把它下载到电脑上");
        case SongRefusal::folder:
            return base::fail(refusal, u8"这是一个文件夹，不是歌曲文件");
        case SongRefusal::missing:
            return base::fail(refusal, u8"文件已经不在了（被移走或删除）");
        case SongRefusal::unreadable:
            return base::fail(refusal, u8"没有读取这个文件的权限，或者文件无法读取");
        case SongRefusal::nameNotUtf8:
            return base::fail(refusal,
                              u8"文件名不是有效的 UTF-8 编码，请先在文件管理器里给它改个名字");
        case SongRefusal::notAudio:
            break;
        case SongRefusal::noSound:
            return base::fail(refusal, u8"这个文件里没有声音");
    }
    return base::fail(SongRefusal::notAudio, u8"这不是歌曲或视频文件");
}

}  // namespace

std::vector<NamedPlace> readUriList(std::string_view list) {
    std::vector<NamedPlace> places;
    while (!list.empty()) {
        const size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // The last line may lack a newline: end is then npos, the line is all that was left, and
        // the empty list ends the loop.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        places.push_back({localPath(line), std::string(line)});
    }
    return places;
}

// Gives what localPath reads back for an absolute path: %, ? and # are escaped with every other
// byte outside the kept set. Byte 0xE6 becomes %E6, from 14 and 6.
std::string fileAddress(const fs::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char c : path.native()) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            std::string_view("/-._~").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

SongCheck checkSongFile(const fs::path& path, const Probe& probe) {
    struct stat info {};
    // stat follows links, so a link is judged by its target, and a dangling one is missing.
    if (::stat(path.c_str(), &info) != 0)
        return refused(errno == EACCES ? SongRefusal::unreadable : SongRefusal::missing);
    if (S_ISDIR(info.st_mode)) return refused(SongRefusal::folder);
    if (!S_ISREG(info.st_mode)) return refused(SongRefusal::notAudio);
    // Opened to be read only, as the maker reads it: it is never written to.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the file's place since stat;
    // ENOENT means it went in that time.
    if (fd < 0) return refused(errno == ENOENT ? SongRefusal::missing : SongRefusal::unreadable);
    // One byte shows whether reading works at all; an empty file gives 0, not an error, and goes
    // on to the probe.
    char byte = 0;
    const ssize_t read = ::pread(fd, &byte, 1, 0);
    ::close(fd);
    if (read < 0) return refused(SongRefusal::unreadable);
    if (!platform::isUtf8(path.filename().native())) return refused(SongRefusal::nameNotUtf8);
    switch (probe(path).kind) {
        case maker::AudioKind::audio:
        case maker::AudioKind::truncated:
            return base::done();
        case maker::AudioKind::noSound:
            return refused(SongRefusal::noSound);
        case maker::AudioKind::unreadable:
            return refused(SongRefusal::unreadable);
        case maker::AudioKind::empty:
        case maker::AudioKind::webPage:
        case maker::AudioKind::notAudio:
            break;
    }
    return refused(SongRefusal::notAudio);
}

SongCheck checkPlace(const NamedPlace& place, const Probe& probe) {
    return place.path ? checkSongFile(*place.path, probe) : refused(SongRefusal::remote);
}

}  // namespace ringtones
