/*
 * Checks the byte length of the code point at an offset, malformed text included.
 */
#include "regexp/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, ACodePointsLengthStaysInsideTheText) {
    const std::string text = "a\xE9\x93\x83\xF0\x9F\x8E";  // a, 铃, a four-byte lead cut short
    EXPECT_EQ(regexp::codePointLength(text, 0), 1u);
    EXPECT_EQ(regexp::codePointLength(text, 1), 3u);
    EXPECT_EQ(regexp::codePointLength(text, 2), 1u) << "a continuation byte alone";
    // The lead at 4 announces four bytes, but the text is seven long, so three remain.
    EXPECT_EQ(regexp::codePointLength(text, 4), 3u) << "cut at the end of the text";
}

}  // namespace
