#include "cli_words/display_width.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const char8_t* utf8) { return reinterpret_cast<const char*>(utf8); }

TEST(DisplayWidth, CountsTheColumnsATerminalGives) {
    const struct {
        std::string text;
        size_t columns;
    } cases[] = {
        {"", 0},
        {"--fade-in", 9},
        {text(u8"歌曲文件"), 8},  // CJK: two columns, three bytes
        {text(u8"（必需）"), 8},  // full-width parentheses
        {text(u8"-o,--output 文件"), 16},
        {text(u8"、：，"), 6},        // CJK punctuation
        {text(u8"ｶﾀｶﾅ"), 4},          // half-width katakana: one each
        {text(u8"e\u0301"), 1},       // a combining mark takes none
        {text(u8"\u1100\u1161"), 2},  // a Hangul syllable in letters
        {text(u8"a\u200bb"), 2},      // a zero-width space
        {"\t\x7f", 0},                // controls
        {"\xff\xfe", 2},              // not UTF-8: a column a byte
        {text(u8"é"), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(cli_words::displayWidth(c.text), c.columns) << c.text;
}

}  // namespace
