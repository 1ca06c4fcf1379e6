// What a server's answer says, read from its header lines: the status, the
// sizes, the range it sends and the validator of the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// "bytes first-last/total": the bytes first..last of a file of total bytes.
struct ContentRange {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t total = 0;
    friend bool operator==(const ContentRange&, const ContentRange&) = default;
};

// A Content-Range value; none unless it is well formed, with first <= last <
// total (an unknown total, "*", is none too).
[[nodiscard]] std::optional<ContentRange> parseContentRange(std::string_view value);

// A decimal size (a Content-Length value), digits only, without overflow.
[[nodiscard]] std::optional<uint64_t> parseSize(std::string_view value);

// A Retry-After value: delta seconds, or an HTTP date counted from now.
[[nodiscard]] std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value);

// One answer of a server, header line by header line. A redirect or an
// interim answer starts afresh with the next status line, so only the final
// answer's headers count.
class Answer {
public:
    // A header line as libcurl hands it, the line end included. True once the
    // line ends the header block of the final answer.
    bool addLine(std::string_view line);

    [[nodiscard]] long status() const { return status_; }
    [[nodiscard]] bool complete() const { return complete_; }
    // The Content-Length; none when absent or when the answer gives two that differ.
    [[nodiscard]] std::optional<uint64_t> contentLength() const;
    [[nodiscard]] bool conflictingLengths() const;
    [[nodiscard]] const std::optional<std::string>& contentRange() const { return contentRange_; }
    [[nodiscard]] const std::optional<std::string>& retryAfter() const { return retryAfter_; }
    // What tells this version of the file from another: a strong ETag, else
    // Last-Modified; empty when the server gives neither.
    [[nodiscard]] std::string validator() const;

private:
    long status_ = 0;
    bool complete_ = false;
    bool redirect_ = false;
    std::vector<std::string> lengths_;
    std::optional<std::string> contentRange_;
    std::optional<std::string> retryAfter_;
    std::string etag_;
    std::string lastModified_;
};

}  // namespace engine
