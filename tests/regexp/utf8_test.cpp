#include "regexp/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, WellFormedByTheStandardsTable) {
    struct Case {
        const char* what;
        std::string text;
        bool wellFormed;
    } const cases[] = {
        {"empty", "", true},
        {"ASCII longer than a word", "abcdefghijklmnopq", true},
        {"two, three and four bytes", "\xC3\xA9\xE9\x93\x83\xF0\x9F\x8E\xB5", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", true},
        {"a lone continuation byte", "a\x80", false},
        {"an overlong two-byte form", "\xC0\xAF", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short at the end", "abcdefgh\xE9\x93", false},
        {"a GBK byte pair", "\xC1\xE5", false},
    };
    for (const auto& c : cases) EXPECT_EQ(regexp::isWellFormedUtf8(c.text), c.wellFormed) << c.what;
}

TEST(Utf8, ACodePointsLengthStaysInsideTheText) {
    const std::string text = "a\xE9\x93\x83\xF0\x9F\x8E";  // a, 铃, a four-byte lead cut short
    EXPECT_EQ(regexp::codePointLength(text, 0), 1u);
    EXPECT_EQ(regexp::codePointLength(text, 1), 3u);
    EXPECT_EQ(regexp::codePointLength(text, 2), 1u) << "a continuation byte alone";
    EXPECT_EQ(regexp::codePointLength(text, 4), 3u) << "cut at the end of the text";
}

}  // namespace
