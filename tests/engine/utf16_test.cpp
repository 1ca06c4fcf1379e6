/*
 * Checks that UTF-16 text survives the way to UTF-8 and back, and what broken UTF-8 turns into.
 */
#include "engine/utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, APathGoesBackAsItCame) {
    // Covers characters of one to four UTF-8 bytes; U+1F600 is a surrogate pair in UTF-16.
    for (const std::u16string text : {u"", u"/tmp/铃声 (2).wav", u"a\U0001F600b", u"\u00e9\u0800"})
        EXPECT_EQ(engine::utf16FromUtf8(engine::utf8FromUtf16(text.c_str())), text);
}

TEST(Utf16, BytesThatAreNoCharacterBecomeReplacements) {
    // The first literal is split because \xffb would be read as one escape.
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } const cases[] = {
        {"a\xff"
         "b",
         u"a\uFFFDb"},
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong
        {"\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},            // overlong
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xe9\x93", u"\uFFFD\uFFFD"},                      // cut short
        {"\xe9\x93\xe5\xa3\xb0", u"\uFFFD\uFFFD声"},
    };
    // Decoding resumes at the next lead byte: E9 93 gives two replacements, then E5 A3 B0 is read
    // whole.
    for (const auto& c : cases) EXPECT_EQ(engine::utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
}

}  // namespace
