#include "browser/ringtones/download_record.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <vector>

namespace ringtones {
namespace {

constexpr std::string_view kFirstLine = "quorvel-resume 1\n";
constexpr std::string_view kLastLine = "end\n";
constexpr std::string_view kWorkSuffix = ".xltd";
constexpr size_t kMaxRecordBytes = 1u << 20;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool literal(std::string_view expected) {
        if (!text_.starts_with(expected)) return false;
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
    // "<length> <bytes>\n": a value that may hold any byte.
    bool counted() {
        uint64_t length = 0;
        if (!number(length) || !literal(" ") || length > text_.size()) return false;
        text_.remove_prefix(length);
        return literal("\n");
    }
    [[nodiscard]] bool startsWith(std::string_view prefix) const {
        return text_.starts_with(prefix);
    }
    [[nodiscard]] bool atEnd() const { return text_.empty(); }

private:
    std::string_view text_;
};

}  // namespace

int DownloadProgress::percent() const {
    if (total == 0) return 0;
    return static_cast<int>(static_cast<unsigned __int128>(done) * 100 / total);
}

std::optional<WorkFile> workFileOf(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    const size_t at = name.rfind(kWorkSuffix);
    if (at == std::string_view::npos || at < 1) return std::nullopt;
    const std::string_view rest = name.substr(at + kWorkSuffix.size());
    WorkFile file;
    if (rest.size() == 6) {
        for (const char c : rest)
            if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
        file.extra = true;
    } else if (!rest.empty()) {
        return std::nullopt;
    }
    const std::string_view stem = name.substr(1, at - 1);
    // ".xltd-<16 hex digits>.xltd": the hash of a name too long to keep.
    const bool hashed =
        name.starts_with(".xltd-") && at == 22 &&
        name.substr(6, 16).find_first_not_of("0123456789abcdef") == std::string_view::npos;
    if (stem.empty()) return std::nullopt;
    if (!hashed) file.target = std::string(stem);
    return file;
}

std::string recordNameOf(std::string_view workFileName) {
    return std::string(workFileName) + ".rec";
}

std::optional<DownloadProgress> parseDownloadRecord(std::string_view text) {
    if (text.size() > kMaxRecordBytes) return std::nullopt;
    Reader reader(text);
    DownloadProgress progress;
    if (!reader.literal(kFirstLine) || !reader.literal("address ") || !reader.counted() ||
        !reader.literal("validator ") || !reader.counted() || !reader.literal("total ") ||
        !reader.number(progress.total) || !reader.literal("\n"))
        return std::nullopt;
    // The ranges, in any order; bytes that two of them cover count once.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    while (reader.startsWith("done ")) {
        uint64_t start = 0, end = 0;
        if (!reader.literal("done ") || !reader.number(start) || !reader.literal(" ") ||
            !reader.number(end) || !reader.literal("\n"))
            return std::nullopt;
        if (start >= end || end > progress.total) return std::nullopt;
        ranges.emplace_back(start, end);
    }
    if (!reader.literal(kLastLine) || !reader.atEnd()) return std::nullopt;
    std::sort(ranges.begin(), ranges.end());
    uint64_t reached = 0;
    for (const auto& [start, end] : ranges) {
        const uint64_t from = std::max(start, reached);
        if (end > from) progress.done += end - from;
        reached = std::max(reached, end);
    }
    return progress;
}

std::optional<DownloadProgress> readDownloadRecord(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxRecordBytes) return std::nullopt;
    }
    return parseDownloadRecord(text);
}

bool workFileInUse(const std::filesystem::path& workFile) {
    struct stat info {};
    if (::stat(workFile.c_str(), &info) != 0) return false;
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return true;
    // "1: FLOCK  ADVISORY  WRITE 2046 fe:00:5365881 0 EOF"; lines of waiters
    // hold "->" after the number and are the same lock.
    char line[256];
    bool held = false;
    while (!held && std::fgets(line, sizeof line, locks) != nullptr) {
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        char kind[16], mode[16], access[16];
        int pid = 0;
        if (std::sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%llu", kind, mode, access, &pid, &major,
                        &minor, &inode) != 7)
            continue;
        held = std::string_view(kind) == "FLOCK" && major == ::major(info.st_dev) &&
               minor == ::minor(info.st_dev) && inode == info.st_ino;
    }
    std::fclose(locks);
    return held;
}

}  // namespace ringtones
