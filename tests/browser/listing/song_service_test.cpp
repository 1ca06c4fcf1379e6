// The download-address service, the player address and the request that
// hands a song to Download.
#include "browser/listing/song_service.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using listing::Text;
using namespace platform::literals;

TEST(TextAfterLast, EverythingAfterTheLastSeparator) {
    EXPECT_EQ(listing::textAfterLast("http://h/x/abc.mp3", "."), "mp3");
    EXPECT_EQ(listing::textAfterLast("a.b.c", "."), "c");
    EXPECT_EQ(listing::textAfterLast("abc", "."), "");
    EXPECT_EQ(listing::textAfterLast("abc.", "."), "");
    EXPECT_EQ(listing::textAfterLast("aXbxc", "X"), "bxc") << "case matters";
    EXPECT_EQ(listing::textAfterLast("a::b::c", "::"), "c");
    EXPECT_EQ(listing::textAfterLast("", "."), "");
}

// The arguments that Download is started with for a song and a service answer.
std::vector<Text> handOff(const Text& songName, const Text& answer) {
    return platform::downloadArguments(listing::downloadRequestFor(songName, answer));
}

TEST(DownloadHandOff, TheArgumentsForTheCasesThatMatter) {
    struct Case {
        const char* what;
        Text name, answer;
        std::vector<Text> expected;
    } const cases[] = {
        {"a plain song", "abc", "http://h/x/abc.mp3", {"abc.mp3", "http://h/x/abc.mp3"}},
        {"a query after the extension",
         "abc",
         "http://h/a.mp3?k=1",
         {"abc.mp3_k=1", "http://h/a.mp3?k=1"}},
        {"no dot after the host's",
         "abc",
         "http://ring.example.com/get/file",
         {"abc.com_get_file", "http://ring.example.com/get/file"}},
        {"a name with spaces stays one argument",
         "Let It Go",
         "http://h/a.wav",
         {"Let It Go.wav", "http://h/a.wav"}},
        {"slash and backslash", "a/b\\c", "http://h/a.wav", {"a_b_c.wav", "http://h/a.wav"}},
        {"the other characters no file name holds",
         "a:b*c?d\"e<f>g|h\x01i\x1Fj",
         "http://h/a.wav",
         {"a_b_c_d_e_f_g_h_i_j.wav", "http://h/a.wav"}},
        {"GBK second bytes 0x5C and 0x7C stay",
         "嘰嘰瑋"_gbk,
         "http://h/a.wav",
         {"嘰嘰瑋.wav"_gbk, "http://h/a.wav"}},
        {"double quotes leave the address",
         "abc",
         "http://h/\"a\".wav",
         {"abc.wav", "http://h/a.wav"}},
        {"an empty answer", "abc", "", {"abc.", ""}},
        {"a lead byte before a slash",
         "abc",
         "http://h/a.\x81/sub",
         {Text::fromGbkBytes("abc.\x81_sub"), "http://h/a.\x81/sub"}},
        {"a lead byte before a control byte",
         "a\xFE\x1F",
         "http://h/a.wav",
         {Text::fromGbkBytes("a\xFE_.wav"), "http://h/a.wav"}},
        {"a lead byte before 0x7F",
         Text::fromGbkBytes("a\x81\x7F?"),
         "http://h/a.wav",
         {Text::fromGbkBytes("a\x81\x7F_.wav"), "http://h/a.wav"}},
        {"a lead byte at the end of the extension",
         "abc",
         "http://h/a.mp\xC1",
         {Text::fromGbkBytes("abc.mp\xC1"), "http://h/a.mp\xC1"}},
    };
    for (const auto& c : cases) {
        const std::vector<Text> arguments = handOff(c.name, c.answer);
        EXPECT_EQ(arguments, c.expected) << c.what;
        ASSERT_FALSE(arguments.empty()) << c.what;
        // The name is always a bare file name inside the download directory.
        for (size_t i = 0; i < arguments[0].size(); ++i) {
            const auto b = static_cast<unsigned char>(arguments[0][i]);
            if (b >= 0x81) {
                ++i;
                continue;
            }
            EXPECT_NE(b, '/') << c.what;
        }
    }
    EXPECT_EQ(listing::downloaderPath().filename(), "Download");
}

class Service : public ::testing::Test {
protected:
    testsupport::LoopbackServer server{[](httplib::Server& s) {
        s.Get("/ringweb/ringweb.php",
              [](const httplib::Request& request, httplib::Response& response) {
                  const std::string id = request.get_param_value("rid");
                  if (id == "nul")
                      response.set_content(std::string("http://h/a.wav\0tail", 19), "text/plain");
                  else if (id == "404") {
                      response.status = 404;
                      response.set_content("http://h/err.wav", "text/plain");
                  } else
                      response.set_content("http://h/" + id + ".wav", "text/plain");
              });
    }};
    void SetUp() override { ::setenv("QUORVEL_DOWNLOAD_SERVICE_HOST", server.host().c_str(), 1); }
};

TEST_F(Service, TheIdIsPercentEncodedAsAQueryValue) {
    EXPECT_EQ(listing::resolveDownloadAddress("a b/&~-._Z9"), "http://h/a b/&~-._Z9.wav");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target,
              "/ringweb/ringweb.php?type=geturl&act=down&rid=a%20b%2F%26~-._Z9");
    EXPECT_EQ(server.requests()[0].version, "HTTP/1.0");
}

TEST_F(Service, TheAnswerEndsAtItsFirstZeroByteWhateverTheStatus) {
    EXPECT_EQ(listing::resolveDownloadAddress("nul"), "http://h/a.wav");
    EXPECT_EQ(listing::resolveDownloadAddress("404"), "http://h/err.wav");
}

TEST(ServiceUnreachable, GivesAnEmptyAddress) {
    ::setenv("QUORVEL_DOWNLOAD_SERVICE_HOST", "127.0.0.1:1", 1);
    EXPECT_EQ(listing::resolveDownloadAddress("1"), "");
}

TEST(PlayerAddress, TheAudioAddressIsOneSrcValue) {
    ::setenv("QUORVEL_PLAYER_PAGE_ADDRESS", "http://m/cmp4/play.swf", 1);
    EXPECT_EQ(
        listing::playerAddress("http://h/a b.wav?x=1&y=2"),
        "http://m/cmp4/play.swf?src=http%3A%2F%2Fh%2Fa%20b.wav%3Fx%3D1%26y%3D2&skin=skins.csf");
    EXPECT_EQ(listing::playerAddress(""), "http://m/cmp4/play.swf?src=&skin=skins.csf");
}

}  // namespace
