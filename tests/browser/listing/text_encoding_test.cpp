#include "browser/listing/text_encoding.h"

#include <gtest/gtest.h>

namespace {

using listing::Bytes;
using listing::Text;
using namespace platform::literals;

const Text kLingSheng = "铃声"_gbk;  // GBK C1 E5 C9 F9
const Bytes kLingShengUtf8 = "\xE9\x93\x83\xE5\xA3\xB0";

TEST(TextEncoding, CompositionsOnTheCasesThatMatter) {
    struct Case {
        const char* what;
        Bytes utf8;
        Text gbk;
    } const cases[] = {
        {"empty", "", ""},
        {"ASCII unchanged", "Ring 123 <a href=\"x\">", "Ring 123 <a href=\"x\">"},
        {"铃声", kLingShengUtf8, kLingSheng},
        {"a NUL ends the text", Bytes("ab\0cd", 5), "ab"},
        {"outside GBK becomes ?", "\xF0\x9F\x8E\xB5 x", "? x"},
        {"malformed UTF-8 becomes ?", "a\xC3", "a?"},
        {"e with a combining acute composes", "e\xCC\x81", Text::fromGbkBytes("\xA8\xA6")},
    };
    for (const auto& c : cases) EXPECT_EQ(listing::utf8ToGbkText(c.utf8), c.gbk) << c.what;

    EXPECT_EQ(listing::gbkTextToUtf8Text(""), "");
    EXPECT_EQ(listing::gbkTextToUtf8Text("plain ascii"), "plain ascii");
    EXPECT_EQ(listing::gbkTextToUtf8Text(kLingSheng), kLingShengUtf8);
}

TEST(TextEncoding, StepsKeepTheirTerminatorRules) {
    // Explicit length: no terminator, a NUL byte gives a NUL unit.
    EXPECT_EQ(listing::utf8ToUtf16(Bytes("a\0", 2)), Bytes("a\0\0\0", 4));
    EXPECT_EQ(listing::utf8ToUtf16(""), "");
    // Read through the NUL: the terminator's two zero bytes count.
    EXPECT_EQ(listing::codePageTextToUtf16(kLingSheng.view(), platform::kCodePageGbk),
              Bytes("\xC3\x94\xF0\x58\x00\x00", 6));
    EXPECT_EQ(listing::codePageTextToUtf16(""), "");
    // Up to the first NUL unit.
    EXPECT_EQ(listing::utf16ToCodePageText(Bytes("a\0\0\0b\0", 6), platform::kCodePageUtf8), "a");
    EXPECT_EQ(listing::utf16ToCodePageText(Bytes("\xC3\x94", 2)), "\xC1\xE5") << "code page 0";
}

TEST(TextEncoding, AnOddLastByteIsIgnored) {
    EXPECT_EQ(listing::utf16ToGbkText(Bytes("a\0b", 3)), "a");
    EXPECT_EQ(listing::utf16ToGbkText(Bytes("\xC3\x94\xF0\x58\x41", 5)), kLingSheng);
}

}  // namespace
