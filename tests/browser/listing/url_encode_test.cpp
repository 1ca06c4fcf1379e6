// Narrow literals are ASCII or, with _gbk, GBK texts.
#include "browser/listing/url_encode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using listing::Text;
using namespace platform::literals;

TEST(UrlEncode, TheCasesThatMatter) {
    struct Case {
        const char* what;
        Text text;
        // With neither flag set, each GBK byte is escaped, letters included. asUtf8 escapes the
        // UTF-8 bytes instead, so one Chinese character gives three escapes and not two.
        // keepSafeCharacters leaves letters, digits, "-" and "." as they are.
        listing::UrlEncoding encoding;
        Text expected;
    } const cases[] = {
        {"search worker's arguments", "abc", {.asUtf8 = true}, "%61%62%63"},
        {"safe characters kept", "abc", {.keepSafeCharacters = true}, "abc"},
        {"铃声 as UTF-8", "铃声"_gbk, {.asUtf8 = true}, "%E9%93%83%E5%A3%B0"},
        {"铃声 as GBK", "铃声"_gbk, {}, "%C1%E5%C9%F9"},
        {"two digits below 0x10", "\t", {}, "%09"},
        {"space is never +", " ", {.keepSafeCharacters = true}, "%20"},
        {"slash, underscore and tilde escaped",
         "a/_~-.Z9",
         {.keepSafeCharacters = true},
         "a%2F%5F%7E-.Z9"},
        {"empty", "", {.asUtf8 = true}, ""},
        {"as UTF-8 a NUL ends the text",
         Text::fromGbkBytes(std::string("a\0b", 3)),
         {.asUtf8 = true},
         "%61"},
        {"as GBK a NUL is a byte", Text::fromGbkBytes(std::string("a\0b", 3)), {}, "%61%00%62"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listing::urlEncode(c.text, c.encoding), c.expected) << c.what;
}

// Unlike urlEncode with safe characters kept, this one also leaves "_" and "~" unescaped.
TEST(QueryValueEncode, KeepsUnreservedBytesOnly) {
    EXPECT_EQ(listing::queryValueEncode("a-b.c_d~e"), "a-b.c_d~e");
    EXPECT_EQ(listing::queryValueEncode("http://h/a.mp3?k=1&x=2 y"),
              "http%3A%2F%2Fh%2Fa.mp3%3Fk%3D1%26x%3D2%20y");
    // The text's GBK bytes are escaped as they stand, with no conversion to UTF-8.
    EXPECT_EQ(listing::queryValueEncode("铃"_gbk), "%C1%E5");
}

}  // namespace
