/*
 * Names the hidden files beside a download's target and converts the resume record to and from
 * text. hiddenNamesFor builds the names and workFileOf recognises them again, so the two must
 * agree on every prefix, suffix and length; formatRecord and parseRecord likewise must keep the
 * same fields in the same order. readRecord loads the text from disk and hands it to parseRecord.
 * Each failure to read or parse gives an empty optional, so a caller cannot tell a missing record
 * from a malformed one.
 */
#include "work_file/work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>

namespace work_file {
namespace {

constexpr std::string_view kFirstLine = "quorvel-resume 1\n";
constexpr std::string_view kLastLine = "end\n";
constexpr std::string_view kWorkSuffix = ".xltd";
constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::string_view kHashedPrefix = ".xltd-";
// The room the longest name beside the target needs: a hash of 16 hex
// digits in place of the name, or the additions to it.
constexpr size_t kAdditions = 16;

bool isLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Reads what the text holds next, moving past it.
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
        // from_chars takes no leading space or sign and reports a value too large for 64 bits, so
        // such text fails here instead of wrapping round.
        const auto [end, error] = std::from_chars(begin, begin + text_.size(), value);
        if (error != std::errc() || end == begin) return false;
        text_.remove_prefix(static_cast<size_t>(end - begin));
        return true;
    }
    // "<length> <bytes>\n": a value that may hold any byte.
    bool counted(std::string& value) {
        uint64_t length = 0;
        // The length is checked against the remaining text because remove_prefix past the end is
        // undefined. The text "3 a\nb\n", with \n for a line break, yields the three bytes a, line
        // break, b.
        if (!number(length) || !literal(" ") || length > text_.size()) return false;
        value.assign(text_.substr(0, length));
        text_.remove_prefix(length);
        return literal("\n");
    }
    [[nodiscard]] bool atEnd() const { return text_.empty(); }
    [[nodiscard]] bool startsWith(std::string_view prefix) const {
        return text_.starts_with(prefix);
    }

private:
    std::string_view text_;
};

}  // namespace

HiddenNames hiddenNamesFor(const std::string& target) {
    std::string stem = "." + target;
    // Where NAME_MAX is 255, as on Linux, a target of 238 bytes keeps its name (1 + 238 + 16 =
    // 255) and one of 239 is hashed.
    if (stem.size() + kAdditions > NAME_MAX) {
        uint64_t hash = 1469598103934665603ull;  // FNV-1a
        for (const unsigned char c : target) hash = (hash ^ c) * 1099511628211ull;
        char hex[17];
        // Zero padding keeps the hash at exactly 16 digits, the width by which workFileOf
        // recognises a hashed name.
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        stem = std::string(kHashedPrefix) + hex;
    }
    const std::string work = stem + std::string(kWorkSuffix);
    return {work, recordNameOf(work)};
}

bool isFreshName(std::string_view name, std::string_view usualName) {
    // The size test comes first, so the tail is exactly six characters: ".a.xltdQ7x2Lm" is fresh
    // for ".a.xltd", while ".a.xltd.rec" is four longer and fails.
    return name.size() == usualName.size() + kFreshSuffix && name.starts_with(usualName) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(usualName.size()), name.end(),
                       isLetterOrDigit);
}

std::optional<WorkFileName> workFileOf(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    // The last suffix counts, since the target may contain the same letters: ".b.xltd.xltd" stands
    // for the target "b.xltd".
    const size_t at = name.rfind(kWorkSuffix);
    if (at == std::string_view::npos || at < 1) return std::nullopt;
    const std::string_view usual = name.substr(0, at + kWorkSuffix.size());
    WorkFileName file;
    if (name.size() != usual.size()) {
        if (!isFreshName(name, usual)) return std::nullopt;
        file.fresh = true;
    }
    const std::string_view stem = name.substr(1, at - 1);
    if (stem.empty()) return std::nullopt;
    // A hash cannot be turned back into a name, so target stays empty for this exact shape: the
    // prefix, 16 lowercase hex digits, then the suffix.
    const bool hashed =
        name.starts_with(kHashedPrefix) && at == kHashedPrefix.size() + 16 &&
        name.substr(kHashedPrefix.size(), 16).find_first_not_of("0123456789abcdef") ==
            std::string_view::npos;
    if (!hashed) file.target = std::string(stem);
    return file;
}

std::string recordNameOf(std::string_view workName) {
    return std::string(workName) + std::string(kRecordSuffix);
}

std::string formatRecord(const Record& record) {
    std::string out(kFirstLine);
    // The length counts bytes, and the reader relies on it to find the end of the value. An empty
    // value is written as 0, a space and the line break.
    out += "address " + std::to_string(record.address.size()) + " " + record.address + "\n";
    out += "validator " + std::to_string(record.validator.size()) + " " + record.validator + "\n";
    out += "total " + std::to_string(record.total) + "\n";
    for (const Range& range : record.done)
        out += "done " + std::to_string(range.start) + " " + std::to_string(range.end) + "\n";
    out += kLastLine;
    return out;
}

std::optional<Record> parseRecord(std::string_view text) {
    if (text.size() > kMostRecordBytes) return std::nullopt;
    Reader reader(text);
    Record record;
    if (!reader.literal(kFirstLine) || !reader.literal("address ") ||
        !reader.counted(record.address) || !reader.literal("validator ") ||
        !reader.counted(record.validator) || !reader.literal("total ") ||
        !reader.number(record.total) || !reader.literal("\n"))
        return std::nullopt;
    while (reader.startsWith("done ")) {
        Range range;
        if (!reader.literal("done ") || !reader.number(range.start) || !reader.literal(" ") ||
            !reader.number(range.end) || !reader.literal("\n"))
            return std::nullopt;
        // One empty or out-of-bounds range rejects the whole record: with a total of 100, 0 to 100
        // passes but 50 to 50 and 90 to 101 do not. Overlaps and any order are accepted.
        if (range.start >= range.end || range.end > record.total) return std::nullopt;
        record.done.push_back(range);
    }
    // The closing line must be there with nothing after it, so a record cut short at any point is
    // refused.
    if (!reader.literal(kLastLine) || !reader.atEnd()) return std::nullopt;
    return record;
}

std::optional<Record> readRecord(int folderFd, const std::string& name) {
    // O_NOFOLLOW makes opening a link fail, and O_NONBLOCK keeps a FIFO without a writer from
    // holding up the open. The file type is then checked on the descriptor, so it concerns the
    // very file that is read.
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string text;
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[4096];
    while (whole) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error or too long a text clears whole, so a partial text never reaches the
        // parser; the size test in the loop also bounds memory to the limit plus one buffer.
        if (n < 0) whole = false;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kMostRecordBytes) whole = false;
    }
    ::close(fd);
    if (!whole) return std::nullopt;
    return parseRecord(text);
}

std::optional<Record> readRecord(const std::filesystem::path& path) {
    // A bare file name has no parent path, so its folder is the current one.
    const int folder = ::open(path.has_parent_path() ? path.parent_path().c_str() : ".",
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return std::nullopt;
    std::optional<Record> record = readRecord(folder, path.filename());
    ::close(folder);
    return record;
}

uint64_t doneBytes(const Record& record) {
    // Sorting works on a copy, which leaves the record's own order as it was.
    std::vector<Range> ranges = record.done;
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });
    uint64_t done = 0, reached = 0;
    for (const Range& range : ranges) {
        // Only bytes past the furthest end so far are added: 0 to 10, 5 to 20 and 30 to 40 add 10,
        // 10 and 10, so 30.
        const uint64_t from = std::max(range.start, reached);
        if (range.end > from) done += range.end - from;
        // The maximum matters for a range inside an earlier one: after 0 to 20, the range 5 to 10
        // must not pull reached back to 10.
        reached = std::max(reached, range.end);
    }
    return done;
}

}  // namespace work_file
