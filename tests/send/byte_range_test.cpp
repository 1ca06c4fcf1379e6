/*
 * Runs answerRange and answerFile over tables of request headers. The first turns a Range header
 * and a size into the whole file, one part or unsatisfiable; the second also weighs If-Range,
 * If-None-Match and the file's tag, and gives the status, first byte, length and Content-Range
 * text. A part ends on its last byte, included, while a file answer carries a length: bytes=10-19
 * is {10, 19} in one and {10, 10} in the other.
 */
#include "send/byte_range.h"

#include <gtest/gtest.h>

namespace sending {
namespace {

struct RangeCase {
    const char* header;
    uint64_t size;
    RangeAnswer expected;
};

TEST(ByteRange, AnswersEachFormAgainstTheSize) {
    // A default answer must mean the whole file, which is also what a malformed header or another
    // unit gets.
    const RangeAnswer whole{};
    const RangeAnswer none{RangeKind::unsatisfiable, 0, 0};
    // A suffix counts from the end: -5 of 100 is 95 to 99, and -500 is cut to start at 0. A first
    // byte at or past the size is unsatisfiable, but a number that does not fit 64 bits makes the
    // header count as no range.
    const RangeCase cases[] = {
        {"", 100, whole},
        {"bytes=0-9", 100, {RangeKind::part, 0, 9}},
        {"bytes=10-19", 100, {RangeKind::part, 10, 19}},
        {"Bytes=10-19 ", 100, {RangeKind::part, 10, 19}},
        {"bytes = 10-19", 100, whole},
        {"bytes=90-", 100, {RangeKind::part, 90, 99}},
        {"bytes=90-500", 100, {RangeKind::part, 90, 99}},  // the end is clipped
        {"bytes=-5", 100, {RangeKind::part, 95, 99}},
        {"bytes=-500", 100, {RangeKind::part, 0, 99}},
        {"bytes=99-99", 100, {RangeKind::part, 99, 99}},
        {"bytes=100-", 100, none},  // past the end
        {"bytes=100-200", 100, none},
        {"bytes=-0", 100, none},
        {"bytes=0-", 0, none},          // nothing in an empty file
        {"bytes=0-1,5-6", 100, whole},  // several ranges: the whole file
        {"bytes=5-1", 100, whole},      // backwards: not a range
        {"bytes=a-b", 100, whole},
        {"bytes=--5", 100, whole},
        {"bytes=+1-5", 100, whole},
        {"bytes=1", 100, whole},
        {"items=0-5", 100, whole},
        {"bytes=99999999999999999999-", 100, whole},  // overflow
        {"bytes=18446744073709551615-", 100, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answerRange(c.header, c.size), c.expected) << '"' << c.header << '"';
    }
}

}  // namespace
}  // namespace sending

namespace sending {
namespace {

TEST(FileAnswer, FromTheRangeTheTagsAndTheSize) {
    const std::string tag = "\"12c-5f\"";
    struct Case {
        const char* what;
        const char* range;
        const char* ifRange;
        const char* ifNoneMatch;
        uint64_t size;
        FileAnswer expected;
    };
    // A stale If-Range drops the range, so even bytes=300- gets the whole file and not 416. A
    // matching If-None-Match gives 304 with no bytes.
    const Case cases[] = {
        {"nothing asked", "", "", "", 300, {200, 0, 300, ""}},
        {"a range", "bytes=10-19", "", "", 300, {206, 10, 10, "bytes 10-19/300"}},
        {"an open range", "bytes=290-", "", "", 300, {206, 290, 10, "bytes 290-299/300"}},
        {"the range under its tag",
         "bytes=0-0",
         "\"12c-5f\"",
         "",
         300,
         {206, 0, 1, "bytes 0-0/300"}},
        {"a stale If-Range", "bytes=0-9", "\"old\"", "", 300, {200, 0, 300, ""}},
        {"past the end", "bytes=300-", "", "", 300, {416, 0, 0, "bytes */300"}},
        {"past the end, stale If-Range", "bytes=300-", "\"old\"", "", 300, {200, 0, 300, ""}},
        {"the tag it has", "", "", "\"12c-5f\"", 300, {304, 0, 0, ""}},
        {"another tag", "bytes=0-9", "", "\"old\"", 300, {206, 0, 10, "bytes 0-9/300"}},
        {"an empty file", "", "", "", 0, {200, 0, 0, ""}},
        {"a range of an empty file", "bytes=0-", "", "", 0, {416, 0, 0, "bytes */0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerFile(c.range, c.ifRange, c.ifNoneMatch, c.size, tag), c.expected) << c.what;
}

}  // namespace
}  // namespace sending
