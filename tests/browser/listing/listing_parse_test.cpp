// The parse of a page's bytes against the way through the decoded page, the
// oracle: the same rows, cell for cell, on ordinary pages and on pages made
// to tell the two apart.
#include "browser/listing/listing_parse.h"

#include "browser/listing/listing_pattern.h"
#include "browser/listing/text_encoding.h"
#include "catalogue.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using listing::SongRow;
using platform::Text;
using namespace platform::literals;

// Decodes the whole page to GBK first and runs the pattern over that text. An empty optional means
// the pattern could not run, which is not the same as a page without songs.
std::optional<std::vector<SongRow>> oracle(const std::string& page) {
    return listing::rowsOfPageText(Text::fromGbkBytes(listing::listingPattern),
                                   listing::utf8ToGbkText(page));
}

std::string song(const std::string& id, const std::string& name, const std::string& singer,
                 const std::string& duration = "00:30", const std::string& count = "12") {
    return demo::songMarkup({id, name, singer, duration, count}) + "\n";
}

// Encodes one code point by its size, with no check for surrogates, so callers must not pass them.
// U+0301 takes the two-byte branch: 0xC0 | 0xC gives CC and 0x80 | 0x01 gives 81. U+1F3B5 takes
// the last one and gives F0 9F 8E B5; the malformed case below uses the first three of these bytes
// as a character cut short.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// A line of the hostile kind: every "play" id begins a match that never ends.
std::string hostileLine(size_t bytes) {
    const std::string start =
        "<li><a onclick='jPlaySongWithRid(\"1\", \"play\")'></a>"
        "<a href=\"/r\" class=\"listTex2\">n</a><a onclick='jPlay";
    // Whole copies are added until the size is reached, so the line may run over it by less than
    // one copy. The line break comes only at the end, which leaves the songs after it on lines of
    // their own.
    std::string line;
    while (line.size() < bytes) line += start;
    return line + "\n";
}

struct Page {
    const char* name;
    std::string bytes;
    size_t rows;  // as the oracle lists them
};

std::vector<Page> pages() {
    demo::Catalogue catalogue;
    // Composing turns "e" and U+0301 into one character, and likewise "=", "<" or ">" and U+0338.
    // A mark right behind a tag's ">" therefore takes that ">" out of the decoded text, and a
    // parse of the raw bytes has to notice that the literal is gone.
    const std::string acute = utf8(0x0301), notOver = utf8(0x0338);
    const std::string two = song("1", "甲", "乙") + song("2", "丙", "丁");
    return {
        {"a listing page", catalogue.listingPage("最新铃声", catalogue.category("0"), 1), 30},
        {"an empty page", "", 0},
        {"a song spread over two lines",
         song("1", "a", "b") + "<li " + song("2", "c\nd", "e") + song("3", "f", "g"), 2},
        {"a NUL ends the page", song("1", "a", "b") + std::string(1, '\0') + song("2", "c", "d"),
         1},
        {"malformed UTF-8 in and beside the cells",
         song("1", "x\xE9\x93", "\xC0\xAF") + "\x80\xBF" + song("2\xFF", "\xF0\x9F\x8E", "y"), 2},
        {"characters GBK lacks", song("1", utf8(0x1F3B5) + "铃" + utf8(0xFFFD), utf8(0x0E01)), 1},
        {"single-byte and one-way characters",
         song("1", utf8(0x20AC) + utf8(0x00B7) + utf8(0x2014) + utf8(0x2015) + utf8(0xE000),
              utf8(0x30FB) + utf8(0xFF5E) + utf8(0x00A0)),
         1},
        {"marks that compose inside a cell",
         song("1", "e" + acute + "a" + utf8(0x0304) + "u" + utf8(0x0308) + utf8(0x0301),
              "=" + notOver + "<" + notOver),
         1},
        {"a mark that composes with a literal's last character",
         song("1", notOver + "name", "s") + song("2", "n", "s") +
             song("3", "n", "s").replace(song("3", "n", "s").find("</li>") + 5, 0, notOver),
         1},
        {"a mark after a literal's letter",
         [&] {
             std::string first = song("1", "n", "s");
             // "listTime" has 8 letters, so the mark lands right behind its last "e" and merges
             // with it. The first song then no longer matches, and only the two songs of two are
             // listed.
             return first.insert(first.find("listTime") + 8, acute) + two;
         }(),
         2},
        {"marks that compose with nothing", song("1", acute + "n", acute + "s" + utf8(0x0323)), 1},
        {"CRLF line ends", "<html>\r\n" + song("1", "a\r", "b") + "\r\n" + song("2", "c", "d"), 2},
        {"question marks and quotes in cells", song("1", "?\"?", "'?'", "0:0?", "??"), 1},
        {"a hostile line before the songs", hostileLine(200000) + two, 2},
        {"hostile lines between the songs",
         hostileLine(50000) + song("1", "a", "b") + hostileLine(50000) + song("2", "c", "d") +
             hostileLine(50000) + hostileLine(50000) + song("3", "e", "f") + hostileLine(50000),
         3},
    };
}

TEST(ListingParse, ThePageBytesGiveTheRowsThatTheDecodedPageGives) {
    for (const Page& page : pages()) {
        SCOPED_TRACE(page.name);
        const auto expected = oracle(page.bytes);
        ASSERT_TRUE(expected.has_value());
        // The fixed count guards the oracle itself: if both ways wrongly found nothing, comparing
        // them with each other would still pass.
        EXPECT_EQ(expected->size(), page.rows);
        const auto rows = listing::rowsOfPage(page.bytes);
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(*rows, *expected);
    }
}

// song() takes the id first while a row holds it last; five different values show up any swapped
// column.
TEST(ListingParse, ARowHoldsNameSingerDurationCountAndId) {
    const auto rows = listing::rowsOfPage(song("77", "星空", "歌手", "01:02", "345"));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0], (SongRow{"星空"_gbk, "歌手"_gbk, "01:02", "345", "77"}));
}

// What matching the bytes relies on: no character but ASCII decodes to an
// ASCII byte other than "?", and only the marks U+0300 to U+036F compose
// with an ASCII character before them.
TEST(ListingParse, OnlyASCIIDecodesToASCII) {
    // The step from 0xD7FF to 0xE000 leaves out the surrogates, which have no valid UTF-8 form.
    for (char32_t c = 0x80; c < 0x110000; c = c == 0xD7FF ? 0xE000 : c + 1) {
        const std::string decoded = platform::utf8ToGbkComposed(utf8(c)).bytes();
        ASSERT_FALSE(decoded.empty()) << std::hex << static_cast<uint32_t>(c);
        // Only the first byte is looked at, because the second byte of a two-byte GBK character
        // may itself lie in the ASCII range.
        if (static_cast<unsigned char>(decoded[0]) < 0x80) {
            ASSERT_EQ(decoded, "?") << std::hex << static_cast<uint32_t>(c);
        }
    }
}

TEST(ListingParse, OnlyTheCombiningDiacriticsComposeWithASCII) {
    for (char32_t c = 0x80; c < 0x10000; c = c == 0xD7FF ? 0xE000 : c + 1) {
        // These are the marks that may compose with ASCII, so the check below would not hold for
        // them.
        if (c >= 0x300 && c <= 0x36F) continue;
        const std::string mark = utf8(c);
        const std::string alone = platform::utf8ToGbkComposed(mark).bytes();
        for (int base = 0x20; base < 0x7F; ++base) {
            // Had the two composed, the base would be missing from the front of the result.
            // Comparing with the mark decoded alone also covers marks that GBK lacks and that come
            // out as "?".
            const std::string decoded =
                platform::utf8ToGbkComposed(static_cast<char>(base) + mark).bytes();
            ASSERT_EQ(decoded, static_cast<char>(base) + alone)
                << std::hex << static_cast<uint32_t>(c) << " " << base;
        }
    }
}

}  // namespace
