// The one byte range a request's Range header asks for, read against the
// file's size. Only "bytes=FIRST-LAST", "bytes=FIRST-" and "bytes=-SUFFIX"
// are taken; a header of several ranges, or one that does not parse, is let
// be and the whole file goes out, as a server may do.
#pragma once

#include <cstdint>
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
