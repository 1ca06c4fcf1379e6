/*
 * Checks how readArguments turns the optional texts of ArgumentTexts into start and end frames and
 * clip settings. One test reads good values and then the defaults; the other walks a table of bad
 * texts, setting one field per row and looking for the reason in the message.
 */
#include "maker/arguments.h"

#include <gtest/gtest.h>

namespace maker {
namespace {

TEST(Arguments, TheNumbersAreReadIntoFramesAndSettings) {
    ArgumentTexts texts;
    texts.start = "1:02.5";
    texts.end = "70";
    texts.fadeIn = "0";
    texts.fadeOut = "2.25";
    texts.loudness = "-20.5";
    const auto read = readArguments(texts);
    ASSERT_TRUE(read) << read.message();
    // One minute and 2.5 s make 62.5 s, and the product with the rate must match exactly.
    EXPECT_EQ(read->start, 62.5 * kSampleRate);
    EXPECT_EQ(read->end, 70 * kSampleRate);
    EXPECT_EQ(read->clip.fadeIn, 0);
    EXPECT_EQ(read->clip.fadeOut, 2.25);
    EXPECT_EQ(read->clip.loudness, -20.5);
    // Clears the earlier texts, so that what is read next shows the defaults.
    texts = {};
    texts.loudness = "off";
    const auto defaults = readArguments(texts);
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->start || defaults->end);
    EXPECT_FALSE(defaults->clip.loudness);
    EXPECT_EQ(defaults->clip.fadeIn, 0.5);
}

// Several of these texts, such as 0x10, nan, inf and 1e308, are numbers to strtod, so the reader
// has to be stricter. Converting a double that is too large to an integer is undefined, so the
// refusal must come before the frames.
TEST(Arguments, EachWrongNumberIsRefusedForItsOwnReasonBeforeItBecomesFrames) {
    const struct {
        std::optional<std::string> ArgumentTexts::*field;
        const char* text;
        const char8_t* reason;
    } cases[] = {
        {&ArgumentTexts::start, "0x10", u8"写成秒数"},
        {&ArgumentTexts::start, "1,5", u8"写成秒数"},
        {&ArgumentTexts::start, "nan", u8"写成秒数"},
        {&ArgumentTexts::end, "inf", u8"写成秒数"},
        {&ArgumentTexts::start, "1e308", u8"写成秒数"},
        {&ArgumentTexts::end, "99999", u8"20 分钟"},
        {&ArgumentTexts::end, "-1", u8"写成秒数"},
        {&ArgumentTexts::fadeIn, "1e10", u8"秒数"},
        {&ArgumentTexts::fadeIn, "10.5", u8"最长 10 秒"},
        {&ArgumentTexts::fadeOut, "0:05", u8"秒数"},
        {&ArgumentTexts::loudness, "nan", u8"LUFS"},
        {&ArgumentTexts::loudness, "-0x10", u8"LUFS"},
        {&ArgumentTexts::loudness, "-100", u8"-70 到 -5"},
        {&ArgumentTexts::loudness, "0", u8"-70 到 -5"},
        {&ArgumentTexts::loudness, "--14", u8"LUFS"},
    };
    for (const auto& c : cases) {
        ArgumentTexts texts;
        texts.*c.field = c.text;
        const auto read = readArguments(texts);
        ASSERT_FALSE(read) << c.text;
        EXPECT_NE(read.message().find(utf8(c.reason)), std::string::npos)
            << c.text << ": " << read.message();
        // The message must also quote the text as it was typed.
        EXPECT_NE(read.message().find(c.text), std::string::npos) << read.message();
    }
}

}  // namespace
}  // namespace maker
