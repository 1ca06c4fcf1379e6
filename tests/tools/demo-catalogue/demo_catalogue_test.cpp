/*
 * Tests the demo catalogue's routes over real HTTP on a loopback server. Each test of the fixture
 * gets its own catalogue and server, fetches pages through platform::httpGet or httplib's client,
 * and reads song listings with the browser's own listing pattern. The demo pages and that pattern
 * are thus checked against each other. Audio answers are checked by their first bytes, their HTTP
 * range behaviour and the length ffprobe measures.
 */
#include "browser/listing/listing_pattern.h"
#include "catalogue.h"
#include "loopback_server.h"
#include "media_probe.h"
#include "platform/http.h"
#include "server.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstring>
#include <set>

namespace {

// The body of a GET.
std::string fetched(const platform::Text& address) { return platform::httpGet(address).body; }

// Parallel lists: the same index in each belongs to the same song, in page order.
struct Found {
    std::vector<std::string> ids, names, durations;
};

// Collects the songs of a page by matching again and again. FindAndConsume moves rest past each
// match, so the loop ends when no further song is found, and a page without songs gives empty
// lists.
Found matchSongs(const std::string& page) {
    re2::RE2 pattern(listing::listingPattern);
    EXPECT_TRUE(pattern.ok()) << pattern.error();
    Found found;
    re2::StringPiece rest(page);
    std::string g1, g2, g3, g4, g5, g6, g7;
    while (re2::RE2::FindAndConsume(&rest, pattern, &g1, &g2, &g3, &g4, &g5, &g6, &g7)) {
        // Of the pattern's seven groups the third holds the id, the second the name and the sixth
        // the duration; the others are captured but not used here.
        found.ids.push_back(g3);
        found.names.push_back(g2);
        found.durations.push_back(g6);
    }
    return found;
}

class DemoCatalogue : public ::testing::Test {
protected:
    // Declared before the server whose routes are given it: members are destroyed in reverse
    // order, so the server has stopped and joined its threads before the catalogue goes.
    demo::Catalogue catalogue;
    testsupport::LoopbackServer server{
        [this](httplib::Server& s) { demo::addRoutes(s, catalogue); }};
    platform::Text url(const std::string& path) const {
        return platform::Text::fromGbkBytes(server.url(path));
    }
};

TEST(ListingPattern, HasTheFixedShape) {
    const std::string pattern = listing::listingPattern;
    // Pins the length and the number of spaces, so that a character added or lost in an edit shows
    // here even if the demo pages still match.
    EXPECT_EQ(pattern.size(), 217u);
    EXPECT_EQ(std::count(pattern.begin(), pattern.end(), ' '), 4);
}

TEST_F(DemoCatalogue, ListingPageOverLoopbackHoldsThirtySongs) {
    const std::string page = fetched(url("/home/detail_1_1_30.html"));
    ASSERT_FALSE(page.empty());
    const Found found = matchSongs(page);
    ASSERT_EQ(found.ids.size(), 30u);
    EXPECT_EQ(found.ids.front(), "20001");
    EXPECT_EQ(found.ids.back(), "20030");
}

TEST_F(DemoCatalogue, PagesRunOutAfterTheLast) {
    // Three pages of 30 and 10 songs on the fourth make 100; the fifth page is still answered but
    // lists none.
    EXPECT_EQ(matchSongs(fetched(url("/home/detail_99_4_30.html"))).ids.size(), 10u);
    EXPECT_EQ(matchSongs(fetched(url("/home/detail_99_5_30.html"))).ids.size(), 0u);
}

TEST_F(DemoCatalogue, SearchDependsOnTheKeyword) {
    // "星空" in UTF-8, percent-encoded as the search worker sends it.
    const Found star =
        matchSongs(fetched(url("/home/detail_0_1_30.html?search=%E6%98%9F%E7%A9%BA")));
    // Without this an empty result would pass, as the loop below would have nothing to check.
    ASSERT_FALSE(star.names.empty());
    for (const auto& name : star.names) EXPECT_NE(name.find("星空"), std::string::npos) << name;
    EXPECT_TRUE(matchSongs(fetched(url("/home/detail_0_1_30.html?search=zzzz"))).names.empty());
}

TEST_F(DemoCatalogue, HardCasesStandOnTheFirstPage) {
    const Found found = matchSongs(fetched(url("/home/detail_0_1_30.html")));
    ASSERT_GE(found.names.size(), 6u);
    // Names are compared as they stand in the page's HTML, so the ampersand is still escaped.
    EXPECT_EQ(found.names[0], "Rock &amp; Roll 摇滚");
    EXPECT_EQ(found.names[1], "你是谁?/我是谁");
}

TEST_F(DemoCatalogue, ServiceAnswersAnAudioAddressOnTheSameServer) {
    // Most songs are MP3 files, every tenth a WAV file.
    struct Case {
        const char* id;
        const char* path;
        std::string_view magic;
    };
    for (const Case& c :
         {Case{"10001", "/ring/10001.mp3", "ID3"}, Case{"10010", "/ring/10010.wav", "RIFF"}}) {
        const std::string address =
            fetched(url(std::string("/ringweb/ringweb.php?type=geturl&act=down&rid=") + c.id));
        // The service answers with the bare address as its body, and it must carry this server's
        // own port, which differs from run to run.
        EXPECT_EQ(address, server.url(c.path));
        const std::string audio = fetched(platform::Text::fromGbkBytes(address));
        ASSERT_GT(audio.size(), 44u) << c.id;
        EXPECT_EQ(audio.substr(0, c.magic.size()), c.magic) << c.id;
    }
    // An unknown id gets an empty body rather than an address.
    EXPECT_TRUE(fetched(url("/ringweb/ringweb.php?type=geturl&act=down&rid=nope")).empty());
}

TEST_F(DemoCatalogue, AudioHonoursRanges) {
    httplib::Client client("127.0.0.1", server.port());
    // Song 10001 is an MP3 in the listing, yet its WAV is served when the address asks for it.
    // Both ends of a range count, so 0-3 is four bytes.
    auto result = client.Get("/ring/10001.wav", {{"Range", "bytes=0-3"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 206);
    EXPECT_EQ(result->body, "RIFF");
}

TEST_F(DemoCatalogue, Mp3AudioAnswersHeadAndRangesLikeAFile) {
    httplib::Client client("127.0.0.1", server.port());
    // The whole file is fetched first, as the measure for the HEAD and range answers below.
    const auto whole = client.Get("/ring/10001.mp3");
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    const std::string& file = whole->body;
    EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/mpeg");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");

    const auto head = client.Head("/ring/10001.mp3");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(file.size()));
    EXPECT_TRUE(head->body.empty());

    const auto first = client.Get("/ring/10001.mp3", {{"Range", "bytes=0-2"}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 206);
    EXPECT_EQ(first->body, "ID3");
    EXPECT_EQ(first->get_header_value("Content-Range"), "bytes 0-2/" + std::to_string(file.size()));
    // A range without a start asks for the last 100 bytes, not for bytes 0 to 100.
    const auto tail = client.Get("/ring/10001.mp3", {{"Range", "bytes=-100"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, file.substr(file.size() - 100));
    // The last byte has offset size - 1, so a range starting at size lies just past the end and
    // cannot be satisfied.
    const auto past =
        client.Get("/ring/10001.mp3", {{"Range", "bytes=" + std::to_string(file.size()) + "-"}});
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 416);

    // An unknown id, an extension that is not served and an empty id.
    for (const char* missing : {"/ring/99999.mp3", "/ring/10001.ogg", "/ring/.mp3"}) {
        const auto answer = client.Get(missing);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404) << missing;
    }
}

// The listing's duration is the length of the file the service points at,
// for short and long MP3 songs and a WAV one alike.
TEST_F(DemoCatalogue, ListedDurationIsTheLengthOfTheSongsFile) {
    const Found found = matchSongs(fetched(url("/home/detail_1_1_30.html")));
    ASSERT_GE(found.ids.size(), 10u);
    std::set<std::string> codecs;
    // The ids start at 20001, so the first ten take in 20010, a WAV song, besides nine MP3 songs.
    for (size_t n = 0; n < 10; ++n) {
        const std::string& listed = found.durations[n];
        ASSERT_EQ(listed.size(), 5u) << listed;
        // The listing writes minutes and seconds as two digits each around a separator: "03:20"
        // gives 3 * 60 + 20 = 200.
        const int seconds = std::stoi(listed.substr(0, 2)) * 60 + std::stoi(listed.substr(3));
        const std::string address =
            fetched(url("/ringweb/ringweb.php?type=geturl&act=down&rid=" + found.ids[n]));
        const testsupport::Probe file =
            testsupport::probe(fetched(platform::Text::fromGbkBytes(address)));
        EXPECT_NEAR(file.seconds, seconds, 0.1) << found.ids[n] << " " << listed;
        codecs.insert(file.codec + "@" + std::to_string(file.sampleRate));
    }
    // Shows that the ten songs covered each kind of file: MP3 at both sample rates and WAV. If the
    // first page held fewer kinds, the loop above would prove less than it seems to.
    EXPECT_EQ(codecs, (std::set<std::string>{"mp3@44100", "mp3@22050", "pcm_s16le@22050"}));
}

TEST_F(DemoCatalogue, PlayerPageEscapesItsSource) {
    // The src parameter decodes to an address followed by a quote and a script tag. The quote must
    // come out escaped, or it would close the attribute and the tag would become part of the page.
    const std::string page =
        fetched(url("/cmp4/play.swf?src=http%3A%2F%2Fa%2Fb.wav%22%3E%3Cscript%3E&skin=skins.csf"));
    EXPECT_NE(page.find("src=\"http://a/b.wav&quot;&gt;&lt;script&gt;\""), std::string::npos)
        << page;
}

}  // namespace
