/*
 * Checks the conversion from UTF-8 to GBK on a table of inputs: a character that GBK lacks and a
 * malformed sequence each become a question mark instead of failing the whole text.
 */
#include "browser/listing/text_encoding.h"

#include <gtest/gtest.h>

namespace {

using listing::Bytes;
using listing::Text;
using namespace platform::literals;

const Text kLingSheng = "铃声"_gbk;                       // GBK C1 E5 C9 F9
const Bytes kLingShengUtf8 = "\xE9\x93\x83\xE5\xA3\xB0";  // its UTF-8

TEST(TextEncoding, CompositionsOnTheCasesThatMatter) {
    // The input with a zero byte is given its length, since a plain literal would already end
    // there.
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
}

}  // namespace
