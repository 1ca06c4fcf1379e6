// Narrow literals here are GBK, as in the program.
#include "browser/listing/text_encoding.h"
#include "browser/listing/url_encode.h"

#include <gtest/gtest.h>

namespace {

using listing::ByteSet;
using listing::Text;

const Text kLingSheng = "铃声";                               // GBK C1 E5 C9 F9
const ByteSet kLingShengUtf8 = "\xE9\x93\x83\xE5\xA3\xB0";

TEST(TextEncoding, CompositionsOnTheCasesThatMatter) {
    struct Case {
        const char* what;
        ByteSet utf8;
        Text gbk;
    } const cases[] = {
        {"empty", "", ""},
        {"ASCII unchanged", "Ring 123 <a href=\"x\">", "Ring 123 <a href=\"x\">"},
        {"铃声", kLingShengUtf8, "\xC1\xE5\xC9\xF9"},
        {"a NUL ends the text", ByteSet("ab\0cd", 5), "ab"},
        {"outside GBK becomes ?", "\xF0\x9F\x8E\xB5 x", "? x"},
        {"malformed UTF-8 becomes ?", "a\xC3", "a?"},
        {"e with a combining acute composes", "e\xCC\x81", "\xA8\xA6"},
    };
    for (const auto& c : cases) EXPECT_EQ(listing::utf8ToGbkText(c.utf8), c.gbk) << c.what;

    EXPECT_EQ(listing::gbkTextToUtf8Text(""), "");
    EXPECT_EQ(listing::gbkTextToUtf8Text("plain ascii"), "plain ascii");
    EXPECT_EQ(listing::gbkTextToUtf8Text(kLingSheng), kLingShengUtf8);
}

TEST(TextEncoding, StepsKeepTheirTerminatorRules) {
    // Explicit length: no terminator, a NUL byte gives a NUL unit.
    EXPECT_EQ(listing::utf8ToUtf16(ByteSet("a\0", 2)), ByteSet("a\0\0\0", 4));
    EXPECT_EQ(listing::utf8ToUtf16(""), "");
    // Read through the NUL: the terminator's two zero bytes count.
    EXPECT_EQ(listing::codePageTextToUtf16(kLingSheng, platform::kCodePageGbk),
              ByteSet("\xC3\x94\xF0\x58\x00\x00", 6));
    EXPECT_EQ(listing::codePageTextToUtf16(""), "");
    // Up to the first NUL unit.
    EXPECT_EQ(listing::utf16ToCodePageText(ByteSet("a\0\0\0b\0", 6), platform::kCodePageUtf8), "a");
    EXPECT_EQ(listing::utf16ToCodePageText(ByteSet("\xC3\x94", 2)), "\xC1\xE5") << "code page 0";
}

TEST(TextEncoding, AnOddLastByteIsIgnored) {
    EXPECT_EQ(listing::utf16ToGbkText(ByteSet("a\0b", 3)), "a");
    EXPECT_EQ(listing::utf16ToGbkText(ByteSet("\xC3\x94\xF0\x58\x41", 5)), "\xC1\xE5\xC9\xF9");
}

TEST(UrlEncode, TheCasesThatMatter) {
    struct Case {
        const char* what;
        Text text;
        bool keepSafe;
        bool toUtf8;
        Text expected;
    } const cases[] = {
        {"search worker's arguments", "abc", false, true, "%61%62%63"},
        {"safe characters kept", "abc", true, false, "abc"},
        {"铃声 as UTF-8", kLingSheng, false, true, "%E9%93%83%E5%A3%B0"},
        {"铃声 as GBK", kLingSheng, false, false, "%C1%E5%C9%F9"},
        {"two digits below 0x10", "\t", false, false, "%09"},
        {"space is never +", " ", true, false, "%20"},
        {"slash, underscore and tilde escaped", "a/_~-.Z9", true, false, "a%2F%5F%7E-.Z9"},
        {"empty", "", false, true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(listing::urlEncode(c.text, c.keepSafe, c.toUtf8), c.expected) << c.what;
}

TEST(QueryValueEncode, KeepsUnreservedBytesOnly) {
    EXPECT_EQ(listing::queryValueEncode("a-b.c_d~e"), "a-b.c_d~e");
    EXPECT_EQ(listing::queryValueEncode("http://h/a.mp3?k=1&x=2 y"),
              "http%3A%2F%2Fh%2Fa.mp3%3Fk%3D1%26x%3D2%20y");
    EXPECT_EQ(listing::queryValueEncode("\xC1\xE5"), "%C1%E5");
}

}  // namespace
