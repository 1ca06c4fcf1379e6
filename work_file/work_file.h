// A download's files beside its target, as the download engine writes them
// and 我的铃声 reads them: the hidden work file ".NAME.xltd" that takes the
// target's bytes, and its record ".NAME.xltd.rec", a text of lines that says
// which address and validator the bytes came from, how large the file is
// and which of its bytes are in the work file already. The one definition
// of their names and of the record's layout; includes nothing of ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace work_file {

// --- the names ---

// The hidden names beside the target: ".<name>.xltd" and its record
// ".<name>.xltd.rec", or, for a name too long to take the additions, names
// made from a hash of it (".xltd-<16 hex digits>.xltd"), so that they fit
// whenever the target's name does (a fresh work file's six more characters
// and the record's ".new" too).
struct HiddenNames {
    std::string work;
    std::string record;
};
[[nodiscard]] HiddenNames hiddenNamesFor(const std::string& target);

// A fresh work file, for a task that cannot have the usual one (another
// holds it), is the usual name and this many letters or digits; it never
// has a record.
inline constexpr size_t kFreshSuffix = 6;
[[nodiscard]] bool isFreshName(std::string_view name, std::string_view usualName);

// What a name in the folder stands for, if it is a work file.
struct WorkFileName {
    // The target's name; empty for a hashed name.
    std::string target;
    bool fresh = false;  // a fresh work file: no record
};
[[nodiscard]] std::optional<WorkFileName> workFileOf(std::string_view name);

// The record's name for a work file's name.
[[nodiscard]] std::string recordNameOf(std::string_view workName);

// --- the record ---

struct Range {
    uint64_t start = 0;  // the first byte
    uint64_t end = 0;    // past the last
    friend bool operator==(const Range&, const Range&) = default;
};

struct Record {
    std::string address;
    std::string validator;
    uint64_t total = 0;
    std::vector<Range> done;  // as written: in any order, never empty, within total
};

// The largest record read: a longer text is none.
inline constexpr size_t kMostRecordBytes = 1u << 20;

// The record as text: a first line that names the format, the address and
// the validator with their lengths (so that they may hold any byte), the
// total, the done ranges, and a closing line, without which it is torn.
[[nodiscard]] std::string formatRecord(const Record& record);

// None unless the text is a whole, well-formed record whose ranges lie
// within its total.
[[nodiscard]] std::optional<Record> parseRecord(std::string_view text);

// The record file in the folder open as folderFd; none when it is missing,
// a link, not a plain file, or not a whole record. Never blocks on a FIFO.
[[nodiscard]] std::optional<Record> readRecord(int folderFd, const std::string& name);
[[nodiscard]] std::optional<Record> readRecord(const std::filesystem::path& path);

// The bytes the done ranges cover, each byte once.
[[nodiscard]] uint64_t doneBytes(const Record& record);

}  // namespace work_file
