/*
 * Checks how the head of an HTTP answer is read. Single header values go through parsers that
 * return nullopt for what they cannot use, so that a bad value is never taken for a number. Whole
 * heads are fed to an Answer line by line, in the order received, and its getters are read after
 * the blank line that ends the last head. A new status line begins a new answer, so redirects and
 * interim answers leave nothing behind.
 */
#include "engine/answer.h"

#include <gtest/gtest.h>

namespace {

using engine::Answer;
using engine::ContentRange;

TEST(ParseContentRange, TheFormsThatMatter) {
    struct Case {
        const char* value;
        // Both ends are inclusive and the last must lie below the total: 0-99/1000 passes, while
        // 0-100/100 would need a 101st byte. An unknown total or range, written as a star, is
        // refused too.
        std::optional<ContentRange> expected;
    } const cases[] = {
        {"bytes 0-99/1000", ContentRange{0, 99, 1000}},
        {"  bytes 5-5/6 ", ContentRange{5, 5, 6}},
        {"BYTES 1-2/3", ContentRange{1, 2, 3}},
        {"bytes 0-99/*", std::nullopt},
        {"bytes */1000", std::nullopt},
        {"bytes 10-5/100", std::nullopt},
        {"bytes 0-100/100", std::nullopt},
        {"bytes 0-99/99999999999999999999", std::nullopt},
        {"bytes -5/10", std::nullopt},
        {"items 0-1/2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::parseContentRange(c.value), c.expected) << c.value;
}

TEST(ParseSize, DigitsOnlyWithoutOverflow) {
    EXPECT_EQ(engine::parseSize("1048576"), 1048576u);
    EXPECT_EQ(engine::parseSize(" 0 "), 0u);
    // This is 2^64 - 1, which would still fit in 64 unsigned bits, but the largest value is
    // refused as well.
    EXPECT_EQ(engine::parseSize("18446744073709551615"), std::nullopt);
    EXPECT_EQ(engine::parseSize("-1"), std::nullopt);
    EXPECT_EQ(engine::parseSize("12a"), std::nullopt);
    EXPECT_EQ(engine::parseSize(""), std::nullopt);
}

TEST(ParseRetryAfter, SecondsOrADate) {
    EXPECT_EQ(engine::parseRetryAfter("120"), std::chrono::seconds(120));
    // A date that has gone by means no wait, not a negative one and not an unreadable value.
    EXPECT_EQ(engine::parseRetryAfter("Wed, 21 Oct 2015 07:28:00 GMT"), std::chrono::seconds(0))
        << "a date in the past";
    EXPECT_EQ(engine::parseRetryAfter("soon"), std::nullopt);
}

Answer answerOf(std::initializer_list<const char*> lines) {
    Answer answer;
    for (const char* line : lines) answer.addLine(line);
    return answer;
}

TEST(Answer, OnlyTheFinalAnswerCounts) {
    // The 302's length of 1048576 must neither survive nor count as a conflict with the 10 of the
    // final answer.
    const Answer answer =
        answerOf({"HTTP/1.1 302 Found\r\n", "Location: /f\r\n", "Content-Length: 1048576\r\n",
                  "\r\n", "HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 206 Partial Content\r\n",
                  "Content-Range: bytes 0-9/3000000\r\n", "Content-Length: 10\r\n",
                  "ETag: \"abc\"\r\n", "\r\n"});
    EXPECT_TRUE(answer.complete());
    EXPECT_EQ(answer.status(), 206);
    EXPECT_EQ(answer.contentLength(), 10u);
    EXPECT_EQ(answer.contentRange(), "bytes 0-9/3000000");
    // The validator carries its kind in front, etag or date, and the ETag keeps its quotes.
    EXPECT_EQ(answer.validator(), "etag \"abc\"");
}

TEST(Answer, TwoLengthsThatDifferAndTheValidators) {
    // The second name is in lower case, so the conflict is found only if header names are compared
    // without regard to case.
    const Answer two =
        answerOf({"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "content-length: 6\r\n", "\r\n"});
    EXPECT_TRUE(two.conflictingLengths());
    // With two different lengths neither is believed, whereas the same length given twice counts
    // as one.
    EXPECT_EQ(two.contentLength(), std::nullopt);
    const Answer same =
        answerOf({"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "Content-Length: 5\r\n", "\r\n"});
    EXPECT_FALSE(same.conflictingLengths());
    EXPECT_EQ(same.contentLength(), 5u);
    const Answer weak = answerOf({"HTTP/1.1 200 OK\r\n", "ETag: W/\"x\"\r\n",
                                  "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n", "\r\n"});
    EXPECT_EQ(weak.validator(), "date Mon, 01 Jan 2024 00:00:00 GMT")
        << "a weak ETag cannot ask for a range";
    // Without either header the validator is an empty text.
    EXPECT_EQ(answerOf({"HTTP/1.0 200 OK\r\n", "\r\n"}).validator(), "");
}

}  // namespace
