/*
 * Pins down the text written for a single code point and for the members of the class escapes. The
 * second test turns ranges into text with the local written(), so that they can be compared with
 * the spelt-out member constants.
 */
#include "regexp/target_syntax.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(TargetSyntax, ACodePointIsWrittenAsALiteralOfItself) {
    struct Case {
        const char* what;
        char32_t c;
        std::string written;
    } const cases[] = {
        {"a letter as it stands", U'a', "a"},
        {"the syntax's own characters escaped", U'.', "\\."},
        {"a dash, for use in a class", U'-', "\\-"},
        {"a closing bracket", U']', "\\]"},
        {"a control as its hex value", U'\n', "\\x{A}"},
        {"DEL", U'\x7F', "\\x{7F}"},
        {"a lone surrogate, which UTF-8 cannot hold", char32_t{0xD800}, "\\x{D800}"},
        {"a BMP character in UTF-8", U'铃', "\xE9\x93\x83"},
        {"a supplementary character in UTF-8", U'\U0001F3B5', "\xF0\x9F\x8E\xB5"},
    };
    for (const auto& c : cases) EXPECT_EQ(regexp::targetLiteral(c.c), c.written) << c.what;
}

// The ranges as a class's members: "\x{LOW}-\x{HIGH}", or "\x{C}" for one.
std::string written(const regexp::CodePointRanges& ranges) {
    std::string out;
    // The longest text, two values of eight hex digits, takes 25 characters and the terminator, so
    // 32 is enough.
    char buffer[32];
    for (const auto& [low, high] : ranges) {
        if (low == high)
            std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(low));
        else
            std::snprintf(buffer, sizeof buffer, "\\x{%X}-\\x{%X}", static_cast<unsigned>(low),
                          static_cast<unsigned>(high));
        out += buffer;
    }
    return out;
}

TEST(TargetSyntax, TheSpeltOutComplementsAreTheClassEscapesComplements) {
    // Text is compared, not sets: the constants must keep the order of the ranges, upper-case hex
    // without padding, and a lone code point without a dash.
    EXPECT_EQ(written(regexp::classEscapeRanges('S')), regexp::kNotSpaceMembers);
    EXPECT_EQ(written(regexp::classEscapeRanges('D')), regexp::kNotDigitMembers);
    EXPECT_EQ(written(regexp::classEscapeRanges('W')), regexp::kNotWordMembers);
    // 9 to D takes in tab, line feed, vertical tab, form feed and carriage return.
    EXPECT_EQ(written(regexp::classEscapeRanges('s')), "\\x{9}-\\x{D}\\x{20}");
    EXPECT_EQ(written(regexp::classEscapeRanges('d')), "\\x{30}-\\x{39}");
    EXPECT_EQ(written(regexp::classEscapeRanges('w')),
              "\\x{30}-\\x{39}\\x{41}-\\x{5A}\\x{5F}\\x{61}-\\x{7A}");
}

}  // namespace
