// The download-address service, the player address and the request that
// hands a song to Download.
#include "browser/listing/song_service.h"
#include "loopback_server.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using listing::Text;
using namespace platform::literals;

// Without the separator the result is empty, not the whole text, which is the same as for a
// separator at the very end. A longer separator is skipped as a whole.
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
    // The list has the file name first and the address second, the order in which the table below
    // expects them.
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
        // A lead byte on its own is no character: the file system would
        // receive "?" for it, and it becomes "_" as the others do.
        {"a lead byte before a slash",
         "abc",
         "http://h/a.\x81/sub",
         {"abc.__sub", "http://h/a.\x81/sub"}},
        {"a lead byte before a control byte",
         "a\xFE\x1F",
         "http://h/a.wav",
         {"a__.wav", "http://h/a.wav"}},
        {"a lead byte before 0x7F",
         Text::fromGbkBytes("a\x81\x7F?"),
         "http://h/a.wav",
         {Text::fromGbkBytes("a_\x7F_.wav"), "http://h/a.wav"}},
        {"a lead byte at the end of the extension",
         "abc",
         "http://h/a.mp\xC1",
         {"abc.mp_", "http://h/a.mp\xC1"}},
        {"a lead byte at the end of a Chinese name's extension",
         "铃声"_gbk,
         "http://h/a.mp\xC9",
         {"铃声.mp_"_gbk, "http://h/a.mp\xC9"}},
        {"a lead byte before a space", "a\x81 b", "http://h/a.wav", {"a_ b.wav", "http://h/a.wav"}},
        {"an empty song name is no hidden file", "", "http://h/a.wav", {"_.wav", "http://h/a.wav"}},
        {"nor is a name that begins with a dot",
         ".hidden",
         "http://h/a.wav",
         {"_.hidden.wav", "http://h/a.wav"}},
        {"an empty name and an empty answer", "", "", {"_.", ""}},
        {"a name ends at its first NUL",
         Text::fromGbkBytes(std::string_view("ab\0cd", 5)),
         "http://h/a.wav",
         {"ab.wav", "http://h/a.wav"}},
    };
    for (const auto& c : cases) {
        const std::vector<Text> arguments = handOff(c.name, c.answer);
        EXPECT_EQ(arguments, c.expected) << c.what;
        // Stops here on an empty list, since the loop below reads the first argument.
        ASSERT_FALSE(arguments.empty()) << c.what;
        // The name is always a bare file name inside the download directory.
        for (size_t i = 0; i < arguments[0].size(); ++i) {
            const auto b = static_cast<unsigned char>(arguments[0][i]);
            // A byte from 0x81 up begins a two-byte GBK character. Its second byte is stepped
            // over, so that only single-byte characters are compared with the slash.
            if (b >= 0x81) {
                ++i;
                continue;
            }
            EXPECT_NE(b, '/') << c.what;
        }
    }
    EXPECT_EQ(listing::downloaderPath().filename(), "Download");
}

TEST(DownloadHandOff, ALongNameIsCutToWhatTheFileSystemTakes) {
    // 100 Chinese characters are 300 bytes in the system's UTF-8.
    Text chinese;
    for (int i = 0; i < 100; ++i) chinese += "铃"_gbk;
    const Text name = listing::ringtoneFileName(chinese, "mp3");
    // 83 characters of 3 bytes are 249, and ".mp3" makes 253. One more character would give 256,
    // above the usual limit of 255 bytes, and the cut falls between characters, so two bytes stay
    // unused.
    EXPECT_EQ(platform::systemName(name).native().size(), 3u * 83 + 4);
    EXPECT_EQ(name.substr(name.size() - 4), ".mp3") << "the extension stays";
    // An extension too long for any name loses its own end, never the
    // name's first character.
    const Text longTail = listing::ringtoneFileName("a", Text::fromGbkBytes(std::string(400, 'x')));
    // Here "a." takes 2 bytes, which leaves 253 of the 255 for the extension.
    EXPECT_EQ(platform::systemName(longTail).native(), "a." + std::string(253, 'x'));
}

class Service : public ::testing::Test {
protected:
    testsupport::LoopbackServer server{[](httplib::Server& s) {
        s.Get("/ringweb/ringweb.php",
              [](const httplib::Request& request, httplib::Response& response) {
                  const std::string id = request.get_param_value("rid");
                  // The length is given because the text has a zero byte inside: 14 bytes of
                  // address, the zero and 4 bytes of tail make 19. Without it the string would end
                  // at the zero.
                  if (id == "nul")
                      response.set_content(std::string("http://h/a.wav\0tail", 19), "text/plain");
                  else if (id == "404") {
                      // An error status with a usable address in its body, to show that the status
                      // does not decide the result.
                      response.status = 404;
                      response.set_content("http://h/err.wav", "text/plain");
                  } else
                      response.set_content("http://h/" + id + ".wav", "text/plain");
              });
    }};
    // Each test has a server of its own, so the variable must be overwritten every time. It stays
    // set after the test, which is why the unreachable case further down sets its own value.
    void SetUp() override { ::setenv("QUORVEL_DOWNLOAD_SERVICE_HOST", server.host().c_str(), 1); }
};

TEST_F(Service, TheIdIsPercentEncodedAsAQueryValue) {
    // The answer holds the id in its plain form again, so the encoding survived the way to the
    // server and back.
    EXPECT_EQ(listing::resolveDownloadAddress("a b/&~-._Z9"), "http://h/a b/&~-._Z9.wav");
    ASSERT_EQ(server.requests().size(), 1u);
    // Space, slash and ampersand are escaped, while "~", "-", "." and "_" stay. A bare ampersand
    // would end the rid value early.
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
    // A connection that fails gives an empty text, which is the same value the hand-off table
    // covers as an empty answer.
    EXPECT_EQ(listing::resolveDownloadAddress("1"), "");
}

TEST(PlayerAddress, TheAudioAddressIsOneSrcValue) {
    ::setenv("QUORVEL_PLAYER_PAGE_ADDRESS", "http://m/cmp4/play.swf", 1);
    // The audio address has a "?", "=" and "&" of its own. They are escaped so that they stay
    // inside src, and the "&" before skin is the only one that separates parameters.
    EXPECT_EQ(
        listing::playerAddress("http://h/a b.wav?x=1&y=2"),
        "http://m/cmp4/play.swf?src=http%3A%2F%2Fh%2Fa%20b.wav%3Fx%3D1%26y%3D2&skin=skins.csf");
    // An empty address still leaves src in place with no value.
    EXPECT_EQ(listing::playerAddress(""), "http://m/cmp4/play.swf?src=&skin=skins.csf");
}

}  // namespace
