// The hand-off to the downloader and the download-address service, without
// windows. Narrow literals are GBK.
#include "browser/shell/desktop.h"
#include "browser/shell/preview_window.h"
#include "browser/shell/song_actions.h"
#include "downloader/command_line.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Args = std::vector<platform::Text>;

// Only the text behind the final separator counts, and a separator that is absent or stands at the
// very end gives an empty result. The separator may be longer than one character and is matched by
// exact case.
TEST(TextAfterLast, EverythingAfterTheLastSeparator) {
    EXPECT_EQ(shell::textAfterLast("http://h/x/abc.mp3", "."), "mp3");
    EXPECT_EQ(shell::textAfterLast("a.b.c", "."), "c");
    EXPECT_EQ(shell::textAfterLast("abc", "."), "");
    EXPECT_EQ(shell::textAfterLast("abc.", "."), "");
    EXPECT_EQ(shell::textAfterLast("aXbxc", "X"), "bxc") << "case matters";
    EXPECT_EQ(shell::textAfterLast("a::b::c", "::"), "c");
    EXPECT_EQ(shell::textAfterLast("", "."), "");
}

// The arguments that Download receives for a song and a service answer.
Args handOff(const platform::Text& songName, const platform::Text& answer) {
    const platform::Text fileName = shell::ringtoneFileName(songName, shell::textAfterLast(answer, "."));
    // The program path has a space in it, so the split works only if the path is quoted. The
    // expected lists begin with the file name: the program itself is not among the arguments
    // returned.
    return downloader::splitCommandLine(
        shell::downloaderCommandLine("/opt/my programs/Download", fileName, answer));
}

TEST(DownloadHandOff, TheArgumentsForTheCasesThatMatter) {
    struct Case {
        const char* what;
        platform::Text name, answer;
        Args expected;
    } const cases[] = {
        {"a plain song", "abc", "http://h/x/abc.mp3", {"abc.mp3", "http://h/x/abc.mp3"}},
        {"a query after the extension", "abc", "http://h/a.mp3?k=1", {"abc.mp3_k=1", "http://h/a.mp3?k=1"}},
        {"no dot after the host's", "abc", "http://ring.example.com/get/file",
         {"abc.com_get_file", "http://ring.example.com/get/file"}},
        {"a name with spaces stays one argument", "Let It Go", "http://h/a.wav", {"Let It Go.wav", "http://h/a.wav"}},
        {"slash and backslash", "a/b\\c", "http://h/a.wav", {"a_b_c.wav", "http://h/a.wav"}},
        {"the other characters no file name holds", "a:b*c?d\"e<f>g|h\x01i\x1Fj", "http://h/a.wav",
         {"a_b_c_d_e_f_g_h_i_j.wav", "http://h/a.wav"}},
        {"GBK second bytes 0x5C and 0x7C stay", "嘰嘰瑋", "http://h/a.wav", {"嘰嘰瑋.wav", "http://h/a.wav"}},
        {"double quotes leave the address", "abc", "http://h/\"a\".wav", {"abc.wav", "http://h/a.wav"}},
        {"an empty answer", "abc", "", {"abc.", ""}},
    };
    for (const auto& c : cases) {
        const Args arguments = handOff(c.name, c.answer);
        EXPECT_EQ(arguments, c.expected) << c.what;
        // The loop below reads arguments[0], so an empty list has to end the test here.
        ASSERT_FALSE(arguments.empty()) << c.what;
        // The name is always a bare file name inside the download directory.
        for (size_t i = 0; i < arguments[0].size(); ++i) {
            const auto b = static_cast<unsigned char>(arguments[0][i]);
            // A GBK lead byte: the byte after it belongs to the same character and may have the
            // value of an ASCII sign, so both are skipped. Testing bytes one by one would mistake
            // half a character for a separator.
            if (b >= 0x81) {
                ++i;
                continue;
            }
            EXPECT_NE(b, '/') << c.what;
        }
    }
    EXPECT_EQ(shell::downloaderCommandLine("/p/Download", "a b.mp3", "http://h/\"x\""),
              "\"/p/Download\" \"a b.mp3\" \"http://h/x\"");
}

// Answers as the address service on a loopback port, echoing the decoded rid in its body. A test
// can therefore check both what was sent, through the recorded requests, and what came back. Each
// test gets a new fixture, so the recorded requests start empty.
class Service : public ::testing::Test {
protected:
    testsupport::LoopbackServer server{[](httplib::Server& s) {
        s.Get("/ringweb/ringweb.php", [](const httplib::Request& request, httplib::Response& response) {
            const std::string id = request.get_param_value("rid");
            // The explicit length of 19 keeps the zero byte and "tail" in the body: 14 characters
            // of address, the zero, 4 more. Without it the string would stop at the zero and the
            // test would prove nothing.
            if (id == "nul") response.set_content(std::string("http://h/a.wav\0tail", 19), "text/plain");
            else if (id == "404") {
                response.status = 404;
                response.set_content("http://h/err.wav", "text/plain");
            } else response.set_content("http://h/" + id + ".wav", "text/plain");
        });
    }};
    // The environment is shared by the whole process and keeps the value after the test, so each
    // test that resolves an address sets its own host first.
    void SetUp() override { ::setenv("QUORVEL_DOWNLOAD_SERVICE_HOST", server.host().c_str(), 1); }
};

TEST_F(Service, TheIdIsPercentEncodedAsAQueryValue) {
    // The space, the slash and the ampersand are encoded, while the unreserved ~ - . _ go as they
    // are. A bare & would end the value of rid at "a b/".
    EXPECT_EQ(shell::resolveDownloadAddress("a b/&~-._Z9"), "http://h/a b/&~-._Z9.wav");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target,
              "/ringweb/ringweb.php?type=geturl&act=down&rid=a%20b%2F%26~-._Z9");
    EXPECT_EQ(server.requests()[0].version, "HTTP/1.0");
}

TEST_F(Service, TheAnswerEndsAtItsFirstZeroByteWhateverTheStatus) {
    EXPECT_EQ(shell::resolveDownloadAddress("nul"), "http://h/a.wav");
    EXPECT_EQ(shell::resolveDownloadAddress("404"), "http://h/err.wav");
}

TEST(ServiceUnreachable, GivesAnEmptyAddress) {
    ::setenv("QUORVEL_DOWNLOAD_SERVICE_HOST", "127.0.0.1:1", 1);
    // With no server expected on port 1 the connection fails, and the failure shows only as an
    // empty address, not as an exception.
    EXPECT_EQ(shell::resolveDownloadAddress("1"), "");
}

TEST(PlayerAddress, TheAudioAddressIsOneSrcValue) {
    ::setenv("QUORVEL_PLAYER_PAGE_ADDRESS", "http://m/cmp4/play.swf", 1);
    // The ampersand of the audio address has to become %26, or y=2 would be read as a parameter of
    // the player page beside src and skin.
    EXPECT_EQ(shell::playerAddress("http://h/a b.wav?x=1&y=2"),
              "http://m/cmp4/play.swf?src=http%3A%2F%2Fh%2Fa%20b.wav%3Fx%3D1%26y%3D2&skin=skins.csf");
    EXPECT_EQ(shell::playerAddress(""), "http://m/cmp4/play.swf?src=&skin=skins.csf");
}

TEST(OutsideAddresses, OnlyWebAndFtpAddressesAreOpened) {
    std::vector<platform::Text> opened;
    // desktop() hands out shared state, and the replacement below captures a local vector by
    // reference. The saved function must be back in place before this test returns.
    const auto saved = shell::desktop().open;
    shell::desktop().open = [&](const platform::Text& address) { opened.push_back(address); };
    for (const char* address : {"http://h/a.wav", "HTTPS://h/a.wav", "ftp://h/a.wav", "", "file:///etc/passwd",
                                "javascript:alert(1)", "mailto:a@b", "/local/path", "smb://h/x"})
        shell::openOutsideAddress(address);
    shell::desktop().open = saved;
    // The scheme is compared without regard to case, yet the address is passed on as it was
    // written. The other six, the empty one among them, are dropped silently.
    EXPECT_EQ(opened, (std::vector<platform::Text>{"http://h/a.wav", "HTTPS://h/a.wav", "ftp://h/a.wav"}));
}

}  // namespace
