// The one UTF-8 check of the program: well-formed by the table of the
// Unicode standard, and the character at a place of a text.
#include "platform/utf8.h"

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
    for (const auto& c : cases) EXPECT_EQ(platform::isUtf8(c.text), c.wellFormed) << c.what;
}

TEST(Utf8, TheCharacterAtAPlaceAndItsLength) {
    const std::string text = "a\xC3\xA9\xE9\x93\x83\xF0\x9F\x8E\xB5\x80\xF0\x9F\x8E";
    const struct {
        size_t at;
        char32_t character;
        size_t length;
    } cases[] = {
        {0, U'a', 1}, {1, U'\u00E9', 2}, {3, U'\u94C3', 3}, {6, U'\U0001F3B5', 4},
        {10, 0, 0},  // a lone continuation byte
        {11, 0, 0},  // a four-byte lead cut short at the end of the text
    };
    for (const auto& c : cases) {
        const platform::Utf8Sequence sequence = platform::utf8SequenceAt(text, c.at);
        EXPECT_EQ(sequence.character, c.character) << c.at;
        EXPECT_EQ(sequence.length, c.length) << c.at;
    }
}

}  // namespace
