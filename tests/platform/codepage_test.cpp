/*
 * Checks the conversions between UTF-16 and the GBK and UTF-8 code pages, made in the manner of
 * the Win32 calls of the same names. Two helpers call each conversion twice, first for the length
 * and then for the content, and require both answers to agree. The later tests cover the length
 * -1, the failures that answer 0, and the whole-string helpers, whose direct way from UTF-8 to GBK
 * must match the way through UTF-16.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::kCodePageGbk;
using platform::kCodePageSystem;
using platform::kCodePageUtf8;
using platform::kCompositeCheck;

std::string toMultiByte(unsigned codePage, unsigned flags, const std::u16string& units) {
    // With no buffer and size 0 the call converts nothing and answers the length needed.
    const int n = platform::wideCharToMultiByte(codePage, flags, units.data(),
                                                static_cast<int>(units.size()), nullptr, 0);
    std::string out(static_cast<size_t>(n), '\0');
    // For a length of 0 there is nothing to fill, and a second call with size 0 would only ask for
    // the length again.
    if (n > 0) {
        EXPECT_EQ(platform::wideCharToMultiByte(codePage, flags, units.data(),
                                                static_cast<int>(units.size()), out.data(), n),
                  n);
    }
    return out;
}

std::u16string toWide(unsigned codePage, const std::string& bytes) {
    const int n = platform::multiByteToWideChar(codePage, 0, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n > 0) {
        // The units written must be as many as the first call announced.
        EXPECT_EQ(platform::multiByteToWideChar(codePage, 0, bytes.data(),
                                                static_cast<int>(bytes.size()), out.data(), n),
                  n);
    }
    return out;
}

struct ToMultiByteCase {
    const char* what;
    unsigned codePage;
    unsigned flags;
    std::u16string units;
    std::string bytes;
};

TEST(CodePage, WideToMultiByte) {
    // Composition joins e and U+0301 into one character that GBK has, A8 A6; q has no such form,
    // so its mark stays apart and becomes a question mark. The NUL row gives its length of 3, or
    // the strings would end at the NUL.
    const ToMultiByteCase cases[] = {
        {"GBK of 铃声", kCodePageGbk, 0, u"\u94C3\u58F0", "\xC1\xE5\xC9\xF9"},
        {"code page 0 is GBK", kCodePageSystem, 0, u"\u94C3", "\xC1\xE5"},
        {"the euro sign is 0x80", kCodePageGbk, 0, u"\u20AC", "\x80"},
        {"outside GBK becomes ?", kCodePageGbk, 0, u"a\U0001F3B5b", "a?b"},
        {"an unpaired surrogate becomes ?", kCodePageGbk, 0,
         std::u16string(u"x") + char16_t(0xD800), "x?"},
        {"UTF-8 of 铃声", kCodePageUtf8, 0, u"\u94C3\u58F0", "\xE9\x93\x83\xE5\xA3\xB0"},
        {"UTF-8 of a pair", kCodePageUtf8, 0, u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
        {"composes e and an acute accent", kCodePageGbk, kCompositeCheck, u"e\u0301", "\xA8\xA6"},
        {"without the flag they stay apart", kCodePageGbk, 0, u"e\u0301", "e?"},
        {"no precomposed character: apart", kCodePageGbk, kCompositeCheck, u"q\u0301", "q?"},
        {"a NUL unit is converted", kCodePageGbk, 0, std::u16string(u"a\0b", 3),
         std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toMultiByte(c.codePage, c.flags, c.units), c.bytes) << c.what;
}

TEST(CodePage, MultiByteToWide) {
    EXPECT_EQ(toWide(kCodePageGbk, "\xC1\xE5\xC9\xF9"), u"\u94C3\u58F0");
    EXPECT_EQ(toWide(kCodePageGbk, "\x80"), u"\u20AC");
    EXPECT_EQ(toWide(kCodePageUtf8, "\xE9\x93\x83"), u"\u94C3");
    // The literal is split because b is a hex digit and would be read as part of the escape. FF
    // cannot occur in UTF-8 and becomes U+FFFD, while the b after it is kept.
    EXPECT_EQ(toWide(kCodePageUtf8,
                     "a\xFF"
                     "b"),
              u"a\uFFFDb");
    EXPECT_EQ(toWide(kCodePageUtf8, std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(CodePage, MinusOneReadsThroughTheTerminator) {
    // The terminator is converted and counted as well: one character and the NUL make 2 units
    // here, and three UTF-8 bytes and the NUL make 4 below.
    EXPECT_EQ(platform::multiByteToWideChar(kCodePageGbk, 0, "\xC1\xE5", -1, nullptr, 0), 2);
    EXPECT_EQ(platform::wideCharToMultiByte(kCodePageUtf8, 0, u"\u94C3", -1, nullptr, 0), 4);
    // Filled with ones, so that the zero found at units[2] must have been written by the call.
    char16_t units[4] = {1, 1, 1, 1};
    ASSERT_EQ(platform::multiByteToWideChar(kCodePageGbk, 0, "ab", -1, units, 4), 3);
    EXPECT_EQ(units[2], u'\0');
}

TEST(CodePage, FailuresAnswerZero) {
    char16_t units[8];
    char bytes[8];
    EXPECT_EQ(platform::multiByteToWideChar(kCodePageGbk, 0, "", 0, units, 8), 0) << "empty input";
    EXPECT_EQ(platform::multiByteToWideChar(kCodePageGbk, 0, nullptr, -1, units, 8), 0) << "null";
    EXPECT_EQ(platform::multiByteToWideChar(1252, 0, "a", 1, units, 8), 0) << "unknown code page";
    // Three units do not fit into two: the answer is 0, not the part that would fit.
    EXPECT_EQ(platform::multiByteToWideChar(kCodePageGbk, 0, "abc", 3, units, 2), 0) << "too small";
    EXPECT_EQ(platform::wideCharToMultiByte(kCodePageUtf8, kCompositeCheck, u"a", 1, bytes, 8), 0)
        << "UTF-8 takes no flags";
    // The character takes two bytes in GBK and only one is offered.
    EXPECT_EQ(platform::wideCharToMultiByte(kCodePageGbk, 0, u"\u94C3", 1, bytes, 1), 0)
        << "too small";
}

TEST(CodePage, WholeStringHelpersRoundTrip) {
    // The way back is exact only because GBK has all of these characters; one it lacks becomes a
    // question mark, as below.
    const std::string utf8 = "铃声 Ringtone ＤＪ";
    EXPECT_EQ(platform::gbkToUtf8(platform::utf8ToGbk(utf8)), utf8);
    EXPECT_EQ(platform::utf8ToGbk("\xF0\x9F\x8E\xB5"), "?");
}

}  // namespace

namespace {

// UTF-8 straight to GBK gives what the way through UTF-16 gives, on the
// inputs where the one-pass converter leaves its quick path.
TEST(CodePage, Utf8StraightToGbkMatchesTheWayThroughUtf16) {
    // No expected bytes are listed: both ways get the same input and must agree, also on broken
    // sequences. The last row gives its length of 5 to carry the NUL.
    const std::pair<const char*, std::string> cases[] = {
        {"ASCII only", "<li>ringtone</li>"},
        {"Chinese between ASCII", "a\xE9\x93\x83\xE5\xA3\xB0z"},
        {"the euro sign and a character GBK lacks", "\xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"a mark after an ASCII base", "e\xCC\x81!"},
        {"a mark after a Chinese base", "\xE9\x93\x83\xCC\x81"},
        {"a mark with nothing before it", "\xCC\x81x"},
        {"a mark that does not compose", "q\xCC\x81"},
        {"a lone continuation byte",
         "a\x80"
         "b"},
        {"a sequence cut by ASCII", "\xE9\x93z\xE9"},
        {"a sequence cut by the end", "ok\xF0\x9F\x8E"},
        {"an overlong NUL", "\xC0\x80"},
        {"an encoded surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"bytes that never start a sequence", "\xFE\xFF\xC1\xBF"},
        {"a NUL inside", std::string("a\0\xE9\x93\x83", 5)},
    };
    for (const auto& [what, utf8] : cases) {
        const std::u16string units = platform::toUtf16(utf8, kCodePageUtf8);
        EXPECT_EQ(platform::utf8ToGbk(utf8).bytes(), toMultiByte(kCodePageGbk, 0, units)) << what;
        // The composing variant is held against the same units converted with kCompositeCheck.
        EXPECT_EQ(platform::utf8ToGbkComposed(utf8).bytes(),
                  toMultiByte(kCodePageGbk, kCompositeCheck, units))
            << what;
    }
}

}  // namespace
