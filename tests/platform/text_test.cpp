/*
 * Checks which GBK bytes platform::Text holds, from literals or raw bytes, and how they compare
 * and print.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

using platform::Text;
using namespace platform::literals;

TEST(Text, ALiteralOfTheSourcesBecomesGbkOnce) {
    EXPECT_EQ("铃声"_gbk.bytes(), "\xC1\xE5\xC9\xF9");
    EXPECT_EQ("ＤＪ嗨曲"_gbk.bytes(), "\xA3\xC4\xA3\xCA\xE0\xCB\xC7\xFA");
    // Compares addresses, so two equal but separate objects would fail.
    EXPECT_EQ(&"铃声"_gbk, &"铃声"_gbk) << "one conversion, kept";
    EXPECT_EQ("abc"_gbk, Text("abc"));
}

TEST(Text, EndsAtItsFirstNulAsACString) {
    // Without the explicit 5, the view would stop at "ab".
    const Text text = Text::fromGbkBytes(std::string_view("ab\0cd", 5));
    EXPECT_EQ(text.size(), 5u);
    EXPECT_STREQ(text.c_str(), "ab");
    EXPECT_EQ(Text("x\0y"), Text("x")) << "a literal ends at its NUL";
}

TEST(Text, PrintsItsBytesReadably) {
    std::ostringstream out;
    out << Text::fromGbkBytes("a\xC1\n");
    // 0xC1 and the newline each become \x and two uppercase hex digits.
    EXPECT_EQ(out.str(), "\"a\\xC1\\x0A\"");
}

}  // namespace
