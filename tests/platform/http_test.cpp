// The platform's HTTP GET against loopback servers.
#include "platform/http.h"

#include "base/worker.h"
#include "held_answer.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::Text;

// Each test gets its own server, so the requests it counts are its own. The paths stand for the
// ways a transfer can go: a whole answer, an error status, an early end, a slow body, a large one,
// and an answer held back until the test lets it go.
class HttpGet : public ::testing::Test {
protected:
    // Declared before the server, whose /held handler uses it: members are destroyed in reverse
    // order, so the server goes first.
    testsupport::HeldAnswer held;
    testsupport::LoopbackServer server{[this](httplib::Server& s) {
        s.Get("/held", [this](const httplib::Request&, httplib::Response& r) { held.hold(r); });
        s.Get("/page", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html>page</html>", "text/html");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("not here", "text/plain");
        });
        // Announces 100000 bytes, sends 50000 and closes.
        s.Get("/cut", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(100000, "text/html",
                                   [](size_t offset, size_t, httplib::DataSink& sink) {
                                       // Returning false ends the transfer; five chunks of 10000
                                       // bytes have gone out by then.
                                       if (offset >= 50000) return false;
                                       const std::string chunk(10000, 'x');
                                       sink.write(chunk.data(), chunk.size());
                                       return true;
                                   });
        });
        // 17 bytes a second, for a minute.
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(17 * 60, "text/html",
                                   [](size_t offset, size_t, httplib::DataSink& sink) {
                                       // The first 17 bytes go out at once, the later ones after a
                                       // second each, so a reader that gives up early still has
                                       // something.
                                       if (offset > 0) std::this_thread::sleep_for(1s);
                                       sink.write("abcdefghijklmnopq", 17);
                                       return true;
                                   });
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(4096, 'b'), "text/plain");
        });
    }};
    Text url(const std::string& path) { return Text::fromGbkBytes(server.url(path)); }
};

TEST_F(HttpGet, ABodyWhateverTheStatus) {
    EXPECT_EQ(platform::httpGet(url("/page")).body, "<html>page</html>");
    EXPECT_EQ(platform::httpGet(url("/missing")).body, "not here");
}

TEST_F(HttpGet, SendsOnlyTheHeadersItNames) {
    (void)platform::httpGet(url("/page"));
    // Asserted, because the next line takes the first request without a further check.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("User-Agent"), platform::kHttpUserAgent);
    // The REMOTE and LOCAL names are put among the headers by the server library itself and do not
    // come from the client.
    for (const auto& [name, value] : request.headers)
        EXPECT_TRUE(name == "Accept" || name == "User-Agent" || name == "Host" ||
                    name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                    name == "LOCAL_PORT")
            << name << ": " << value;
}

TEST_F(HttpGet, ATransferThatEndsEarlyGivesWhatWasRead) {
    // The length announced was 100000, yet the bytes that did arrive are handed over rather than
    // dropped.
    EXPECT_EQ(platform::httpGet(url("/cut")).body.size(), 50000u);
}

TEST_F(HttpGet, ATricklingServerIsGivenUpAtTheTotalTime) {
    platform::HttpLimits limits;
    // Bytes keep coming once a second, so a limit on silence alone might not end this transfer;
    // the limit on the total time must.
    limits.totalTime = 2s;
    const platform::Bytes body = platform::httpGet(url("/trickle"), limits).body;
    // The server would go on for a minute: a body short of it was given up,
    // however slowly the machine ran meanwhile.
    EXPECT_GE(body.size(), 17u);
    EXPECT_LT(body.size(), 17u * 60);
}

TEST_F(HttpGet, NothingWhenNothingCouldBeReadOrTheBodyIsTooLarge) {
    // The test counts on nothing listening at this port, so that the connection fails.
    const platform::HttpResponse none = platform::httpGet("http://127.0.0.1:1/page");
    EXPECT_EQ(none.body, "");
    EXPECT_FALSE(none.tooLarge) << "no answer at all";
    platform::HttpLimits limits;
    // The limit lies between the 17 bytes of /page and the 4096 of /big.
    limits.maxBodyBytes = 1000;
    const platform::HttpResponse big = platform::httpGet(url("/big"), limits);
    // A body over the limit is given as empty, not cut to its first 1000 bytes; tooLarge tells
    // this from no answer.
    EXPECT_EQ(big.body, "");
    EXPECT_TRUE(big.tooLarge);
    const platform::HttpResponse page = platform::httpGet(url("/page"), limits);
    EXPECT_EQ(page.body, "<html>page</html>");
    EXPECT_FALSE(page.tooLarge) << "each fetch says it anew";
}

TEST_F(HttpGet, ACancelStopsATransferThatWaitsForItsAnswer) {
    // Atomic, because the worker sets it while the fetch reads it through its callback.
    std::atomic<bool> cancelled{false};
    base::Worker canceller;
    ASSERT_TRUE(canceller.start("canceller", [&](std::stop_token) {
        // Waiting for the request to reach the server puts the cancel in the wait for the answer,
        // not before the connection. Without a request within 5 s nothing is cancelled.
        if (server.waitForRequests(1, 5s)) cancelled = true;
    }));
    const platform::Bytes body = platform::httpGet(url("/held"), platform::httpLimits(), [&] {
                                     return cancelled.load();
                                 }).body;
    canceller.join();
    // The server has not answered yet: the transfer ended because of the cancel.
    EXPECT_FALSE(held.hasAnswered());
    EXPECT_EQ(body, "");
    // Released only after the check above, which needs the answer still held.
    held.release();
}

TEST_F(HttpGet, AFetchThatIsNeverCancelledGivesItsWholeBody) {
    // A callback that keeps answering false must not shorten the body.
    EXPECT_EQ(platform::httpGet(url("/page"), platform::httpLimits(), [] { return false; }).body,
              "<html>page</html>");
}

}  // namespace
