/*
 * Checks the regular expression matcher and the listing pattern that finds songs in a catalogue
 * page. One compile call takes pattern and subject together and fills the matcher; counts, match
 * texts, groups and replacements are then read from that state until the next compile. Matches and
 * groups are numbered from 1, and a number out of range gives an empty text. The listing tests
 * first convert a generated page from UTF-8 to GBK, then compare the groups with the songs the
 * page was made from.
 */
#include "browser/listing/regex_matcher.h"
#include "browser/listing/listing_pattern.h"
#include "browser/listing/text_encoding.h"
#include "catalogue.h"

#include <gtest/gtest.h>

namespace {

using listing::RegexMatcher;
using platform::Text;
using namespace platform::literals;

TEST(RegexMatcher, RejectedPatternGivesFalseAndEmptyResults) {
    RegexMatcher matcher;
    // The subject contains the pattern's own characters, so a matcher that fell back to a plain
    // text search would show a match here.
    EXPECT_FALSE(matcher.compile("(unbalanced", "some (unbalanced text"));
    EXPECT_EQ(matcher.matchCount(), 0);
    EXPECT_EQ(matcher.subMatchText(1, 1), "");
    EXPECT_EQ(matcher.matchText(1), "");
    EXPECT_EQ(matcher.subMatchCount(), 0);
}

TEST(RegexMatcher, ValidPatternWithoutMatches) {
    RegexMatcher matcher;
    // True means that the pattern was accepted, not that something was found; an empty subject is
    // no failure either.
    EXPECT_TRUE(matcher.compile("xyz", "abc"));
    EXPECT_EQ(matcher.matchCount(), 0);
    EXPECT_TRUE(matcher.compile("xyz", ""));
    EXPECT_EQ(matcher.matchCount(), 0);
}

TEST(RegexMatcher, DefaultsIgnoreCaseWithMultilineAndGlobal) {
    RegexMatcher matcher;
    // All three defaults are needed for a count of 3: multiline lets the anchors hold at each
    // line, ignoring case accepts "AB" and "aB", and global goes on after the first match.
    ASSERT_TRUE(matcher.compile("^ab$", "AB\nab\naB"));
    EXPECT_EQ(matcher.matchCount(), 3);
    EXPECT_EQ(matcher.matchText(3), "aB");
    EXPECT_EQ(matcher.currentPattern(), "^ab$");

    // Case sensitivity rules out the first line, so the one match allowed without global is the
    // second line.
    ASSERT_TRUE(matcher.compile("^ab$", "AB\nab",
                                {.caseSensitive = true, .multiline = true, .global = false}));
    EXPECT_EQ(matcher.matchCount(), 1) << "global off";
    EXPECT_EQ(matcher.matchText(1), "ab") << "case-sensitive";
}

TEST(RegexMatcher, QuoteMarkerExpandsOnlyWhenAsked) {
    RegexMatcher matcher;
    // The subject holds both spellings, a real quote and the marker, so the matched text tells
    // which one the pattern meant.
    ASSERT_TRUE(matcher.compile("a#引号b"_gbk, "a\"b a#引号b"_gbk, {.caseSensitive = true}));
    EXPECT_EQ(matcher.matchCount(), 1);
    EXPECT_EQ(matcher.matchText(1), "a#引号b"_gbk);

    ASSERT_TRUE(matcher.compile(
        "a#引号b#引号"_gbk, "a\"b\" a#引号b"_gbk,
        {.caseSensitive = true, .multiline = true, .global = true, .expandQuoteMarker = true}));
    // Both markers in the pattern became quotes. The subject is not expanded, so its own marker
    // text no longer matches.
    EXPECT_EQ(matcher.currentPattern(), "a\"b\"");
    EXPECT_EQ(matcher.matchCount(), 1);
    EXPECT_EQ(matcher.matchText(1), "a\"b\"");
}

TEST(RegexMatcher, DotNeverMatchesANewline) {
    RegexMatcher matcher;
    // Multiline is on by default and changes only the anchors, not what a dot accepts.
    ASSERT_TRUE(matcher.compile("a.b", "a\nb"));
    EXPECT_EQ(matcher.matchCount(), 0);
}

TEST(RegexMatcher, IndexesOutOfRangeAndGroupsThatTookNoPart) {
    RegexMatcher matcher;
    // Gives two matches, "1" and "2", and in neither does the optional first group take part.
    ASSERT_TRUE(matcher.compile("(x)?(\\d)", "1 2"));
    EXPECT_EQ(matcher.matchText(0), "");
    EXPECT_EQ(matcher.matchText(3), "");
    EXPECT_EQ(matcher.subMatchText(1, 1), "");
    EXPECT_EQ(matcher.subMatchText(2, 2), "2");
    EXPECT_EQ(matcher.subMatchText(1, 3), "");
    // The count comes from the pattern's groups, whether or not they took part in a match.
    EXPECT_EQ(matcher.subMatchCount(), 2);
}

TEST(RegexMatcher, PositionsCountBytesWhileFirstIndexCountsCharacters) {
    RegexMatcher matcher;
    // Four double-byte characters before the match: FirstIndex 5, byte offset 9.
    const platform::Text subject = "铃声铃声 x=abc"_gbk;
    ASSERT_TRUE(matcher.compile("x=(\\w+)", subject));
    int position = 0;
    EXPECT_EQ(matcher.matchText(1, &position), "x=abc");
    EXPECT_EQ(position, 9);
    // The group starts after the two bytes of "x=", so its offset is 9 + 2 = 11.
    EXPECT_EQ(matcher.subMatchText(1, 1, &position), "abc");
    EXPECT_EQ(position, 11);
    // A group whose text stands earlier in the match is found there.
    ASSERT_TRUE(matcher.compile("a(a)", "baa"));
    // The match "aa" starts at byte 1 and the group took the second "a", at byte 2. The position
    // reported is 1, because the group's text is looked for from the start of the match.
    EXPECT_EQ(matcher.subMatchText(1, 1, &position), "a");
    EXPECT_EQ(position, 1);
}

TEST(RegexMatcher, SecondCompileReplacesEverything) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.compile("(a)(b)", "ab ab"));
    // The first compile left two matches with two groups. The replacement below also works on the
    // new subject "c", where $& stands for the whole match.
    ASSERT_TRUE(matcher.compile("c", "c"));
    EXPECT_EQ(matcher.matchCount(), 1);
    EXPECT_EQ(matcher.subMatchCount(), 0);
    EXPECT_EQ(matcher.replace("<$&>"), "<c>");
}

TEST(RegexMatcher, ReplaceWorksOnTheStoredSubject) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.compile("(铃)(声)"_gbk, "来电铃声, 铃声"_gbk));
    // Each match has its two groups swapped, and the text between the matches is kept.
    EXPECT_EQ(matcher.replace("$2$1"), "来电声铃, 声铃"_gbk);
    EXPECT_EQ(matcher.matchCount(), 2) << "replace leaves the matches alone";
}

// A page as the site sends it, decoded as the listing worker decodes it.
platform::Text decodedPage(const std::string& utf8) { return listing::utf8ToGbkText(utf8); }

TEST(ListingPattern, FindsEverySongOfAPageWithItsGroups) {
    demo::Catalogue catalogue;
    const auto& songs = catalogue.category("0");
    const platform::Text page = decodedPage(catalogue.listingPage("t", songs, 1));
    RegexMatcher matcher;
    // The pattern is used with quote expansion left off and with case significant.
    ASSERT_TRUE(matcher.compile(Text::fromGbkBytes(listing::listingPattern), page,
                                {.caseSensitive = true, .multiline = true, .global = true}));
    ASSERT_EQ(matcher.matchCount(), 30);
    EXPECT_EQ(matcher.subMatchCount(), listing::kPatternGroups);
    EXPECT_EQ(matcher.subMatchText(1, listing::kNameGroup), "Rock &amp; Roll 摇滚"_gbk)
        << "references stay";
    EXPECT_EQ(matcher.subMatchText(2, listing::kNameGroup), "你是谁?/我是谁"_gbk);
    // The name's first character has no GBK form and was already turned into a question mark by
    // the conversion, before matching.
    EXPECT_EQ(matcher.subMatchText(3, listing::kNameGroup), "? 星空之歌"_gbk) << "outside GBK";
    // Match i belongs to song i - 1. The id stands twice in a song's markup, in the play call and
    // in the switch call, and both groups must give it.
    for (int i = 1; i <= 30; ++i) {
        const auto& song = songs[static_cast<size_t>(i - 1)];
        EXPECT_EQ(matcher.subMatchText(i, listing::kSwitchIdGroup).bytes(), song.id);
        EXPECT_EQ(matcher.subMatchText(i, listing::kPlayIdGroup).bytes(), song.id);
        EXPECT_EQ(matcher.subMatchText(i, listing::kDurationGroup).bytes(), song.duration);
        EXPECT_EQ(matcher.subMatchText(i, listing::kPlayCountGroup).bytes(), song.playCount);
    }
}

TEST(ListingPattern, ASongSpreadOverTwoLinesIsNotListed) {
    demo::Song song{"7", "name", "singer", "00:10", "5"};
    std::string markup = demo::songMarkup(song);
    const size_t middle = markup.find("listTex2");  // after the play call, before the switch call
    // The broken copy comes first and a whole one follows, so a count of 1 shows both that the
    // split song is skipped and that the search recovers after it.
    const std::string split = markup.substr(0, middle) + "\n" + markup.substr(middle);
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.compile(Text::fromGbkBytes(listing::listingPattern),
                                decodedPage(split + "\n" + markup), {.caseSensitive = true}));
    EXPECT_EQ(matcher.matchCount(), 1);
}

TEST(ListingPattern, SongsAfterAHostileLineAreAllFound) {
    // One long line full of song markup that never completes, then a page of songs.
    std::string hostile;
    // Holds a play call and a title link but nothing of what a song needs after them, so each
    // repetition is a fresh start for the pattern that leads nowhere.
    const std::string start =
        "<li><a onclick='jPlaySongWithRid(\"1\", \"play\")'></a>"
        "<a href=\"/r\" class=\"listTex2\">n</a>";
    while (hostile.size() < (1u << 20)) hostile += start;
    demo::Catalogue catalogue;
    // The newline after the long line, of at least 1,048,576 bytes, keeps an attempt begun there
    // from reaching into the songs below.
    const std::string page =
        "<html>\n" + hostile + "\n" + catalogue.listingPage("t", catalogue.category("1"), 1);
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.compile(Text::fromGbkBytes(listing::listingPattern), decodedPage(page),
                                {.caseSensitive = true}));
    ASSERT_EQ(matcher.matchCount(), 30);
    // The last match is the song at index 29, and group 3 holds its id.
    EXPECT_EQ(matcher.subMatchText(30, 3).bytes(), catalogue.category("1")[29].id);
}

}  // namespace
