// What a download keeps beside its hidden temporary file so that a later task
// for the same target and address can go on where it stopped.
#pragma once

#include "engine/byte_ranges.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct ResumeRecord {
    std::string address;
    uint64_t total = 0;
    std::string validator;  // as Answer::validator gives it
    ByteRangeSet done;      // the bytes that are in the temporary file

    friend bool operator==(const ResumeRecord& a, const ResumeRecord& b) {
        return a.address == b.address && a.total == b.total && a.validator == b.validator &&
               a.done.ranges() == b.done.ranges();
    }
};

// The record as text: a first line that names the format, the address and
// the validator with their lengths (so that they may hold any byte), the
// total, the done ranges, and a closing line, without which it is torn.
[[nodiscard]] std::string formatResumeRecord(const ResumeRecord& record);

// None unless the text is a whole, well-formed record whose ranges lie
// within its total.
[[nodiscard]] std::optional<ResumeRecord> parseResumeRecord(std::string_view text);

// Writes the record as "<name>.new" in the folder open as folderFd and renames
// it over the old one, so that a crash at any moment leaves either the old
// record or the new one. The ".new" file is made afresh, never through a
// link: one found in its place (a link, a file a crash left) goes first.
[[nodiscard]] bool writeResumeRecord(int folderFd, const std::string& name,
                                     const ResumeRecord& record);
[[nodiscard]] bool writeResumeRecord(const std::filesystem::path& path, const ResumeRecord& record);

// None when the file is missing, a link or not a whole record.
[[nodiscard]] std::optional<ResumeRecord> readResumeRecord(int folderFd, const std::string& name);
[[nodiscard]] std::optional<ResumeRecord> readResumeRecord(const std::filesystem::path& path);

}  // namespace engine
