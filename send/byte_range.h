// The one byte range a request's Range header asks for, read against the
// file's size. Only "bytes=FIRST-LAST", "bytes=FIRST-" and "bytes=-SUFFIX"
// are taken; a header of several ranges, or one that does not parse, is let
// be and the whole file goes out, as a server may do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sending {

enum class RangeKind {
    whole,          // no range asked for, or one that is not taken: the whole file, 200
    part,           // first..last (inclusive), 206
    unsatisfiable,  // starts at or past the end: 416
};

struct RangeAnswer {
    RangeKind kind = RangeKind::whole;
    uint64_t first = 0;
    uint64_t last = 0;  // inclusive
    friend bool operator==(const RangeAnswer&, const RangeAnswer&) = default;
};

[[nodiscard]] RangeAnswer answerRange(std::string_view header, uint64_t size);

}  // namespace sending

namespace sending {

// What a request for the file gets, from its Range, If-Range and
// If-None-Match headers (empty when absent) against the file's size and tag:
// 304 for the tag it has, a stale If-Range the whole file, else as the range.
struct FileAnswer {
    unsigned status = 200;  // 200, 206, 304 or 416
    uint64_t first = 0;     // the bytes that go out: [first, first + length)
    uint64_t length = 0;
    std::string contentRange;  // for 206 and 416
    friend bool operator==(const FileAnswer&, const FileAnswer&) = default;
};

[[nodiscard]] FileAnswer answerFile(std::string_view range, std::string_view ifRange,
                                    std::string_view ifNoneMatch, uint64_t size,
                                    std::string_view etag);

}  // namespace sending
