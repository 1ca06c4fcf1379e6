/*
 * Runs a real serving on the loopback address and talks to it over raw sockets, so that slow, cut
 * and malformed requests can be sent as well. The fixture writes a file and a log, opens the file,
 * starts the serving and takes the token out of its page address. Tests write targets with
 * placeholders, send them, and check the replies, the events and the log text. Events arrive
 * through callbacks that store them under one mutex and wake waiting tests. The serving writes to
 * the log, so it has to go before the log does.
 */
#include "send/serving.h"

#include "log/download_log.h"
#include "raw_client.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace sending {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The space and the Chinese letters force encoding in both the address and the headers.
const std::string kName = reinterpret_cast<const char*>(u8"我的 铃声.m4r");
// kName's UTF-8 bytes in upper-case hex, with the space as %20; the ASCII extension stays as it
// is.
const std::string kEncodedName = "%E6%88%91%E7%9A%84%20%E9%93%83%E5%A3%B0.m4r";

// 251 is prime and does not divide 7919, so the pattern repeats after 251 bytes and not sooner: it
// starts 0, 138, 25. A range shifted by a few bytes therefore does not match. The largest product,
// 199999 * 7919, is about 1.58 billion and still fits an int.
std::string fileBytes() {
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7919) % 251);
    return bytes;
}

// Sends all but the last two bytes of `request` a byte every 100 ms, as a
// slow client would, until the server cuts the connection; how many it
// sent, and whether it was cut.
struct Dripped {
    size_t sent = 0;
    bool cut = false;
};
Dripped dripUntilCut(int fd, const std::string& request) {
    Dripped dripped;
    // The requests given here end in a blank line, so holding back two bytes leaves the head
    // unfinished. The sum avoids size() - 2, which would wrap for a shorter request. The count
    // also rises in the round that finds the cut, so that byte is included.
    for (; dripped.sent + 2 < request.size() && !dripped.cut; ++dripped.sent) {
        if (!raw::sendAll(fd, request.substr(dripped.sent, 1))) dripped.cut = true;
        // Waiting for the close also sets the pace of 100 ms a byte.
        if (raw::closedWithin(fd, 100ms)) dripped.cut = true;
    }
    return dripped;
}

// Holds one serving at a time with its log and its recorded events. SetUp does not start it: each
// test calls start() itself, so it can first set options or replace the file.
class ServingTest : public ::testing::Test {
protected:
    void SetUp() override {
        bytes_ = fileBytes();
        std::ofstream(folder_ / kName, std::ios::binary) << bytes_;
        log_ = std::make_unique<downloader::DownloadLog>(folder_ / "download.log", false);
    }
    void TearDown() override {
        // First, because the serving holds a plain pointer to the log and its callbacks use
        // members of this fixture.
        serving_.reset();
        // The log writes from a thread of its own: it has written its last line once destroyed.
        log_.reset();
    }

    // Opens the file as it is on disk now, so a test that wants other content must write it before
    // the call. The address is overwritten with loopback whatever the options say; the other
    // options pass through. The ASSERT macros need a function that returns void.
    void start(ServeOptions options = {}) {
        options.address = "127.0.0.1";
        base::Result<SendFile> opened = openSendFile(folder_ / kName);
        ASSERT_TRUE(opened) << opened.message();
        ServeEvents events;
        // The callbacks share mutex_ with the test body and notify changed_, so a test can wait
        // for an event instead of sleeping.
        events.fetch = [this](const FetchEvent& event) {
            std::lock_guard lock(mutex_);
            fetches_.push_back(event);
            changed_.notify_all();
        };
        events.idleEnded = [this] {
            std::lock_guard lock(mutex_);
            idle_ = true;
            changed_.notify_all();
        };
        events.fileChanged = [this] {
            std::lock_guard lock(mutex_);
            fileChanged_ = true;
            changed_.notify_all();
        };
        auto started = startServing(std::move(*opened), options, events, log_.get());
        ASSERT_TRUE(started) << started.message();
        serving_ = std::move(started).value();
        const std::string url = serving_->pageUrl();
        const std::string prefix = "http://127.0.0.1:" + std::to_string(serving_->port()) + "/";
        // rfind from position 0 can match at the start only, so this is a starts-with check.
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
        // Takes what stands between the prefix and the final slash. With port 40000 the prefix has
        // 23 characters and the address 46, so 46 - 23 - 1 leaves the 22 of the token.
        token_ = url.substr(prefix.size(), url.size() - prefix.size() - 1);
    }

    // Changes the sixth character and keeps the length, so the server counts it as a guess and not
    // as some other path. The result is the same on each call for one token.
    std::string wrongToken() const {
        std::string wrong = token_;
        wrong[5] = wrong[5] == 'A' ? 'B' : 'A';
        return wrong;
    }

    // Replaces {T} by the token, {W} by the wrong token and {N} by the encoded name. Each loop
    // searches again from the start and ends because the inserted text contains no braces.
    std::string expand(std::string text) const {
        for (size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, token_);
        for (size_t at; (at = text.find("{W}")) != std::string::npos;)
            text.replace(at, 3, wrongToken());
        for (size_t at; (at = text.find("{N}")) != std::string::npos;)
            text.replace(at, 3, kEncodedName);
        return text;
    }

    // One request on a connection of its own. Lines in headers must bring their own CR LF, as they
    // are pasted in before the Connection line. The last argument marks a HEAD, whose
    // Content-Length announces a body that does not follow.
    raw::Reply get(const std::string& target, const std::string& headers = "",
                   const std::string& method = "GET") {
        return raw::fetch("127.0.0.1", serving_->port(),
                          method + " " + expand(target) + " HTTP/1.1\r\nHost: phone\r\n" + headers +
                              "Connection: close\r\n\r\n",
                          method == "HEAD");
    }

    std::string logText() const {
        // The log's writer thread has the lines queued before them on the file once flushed.
        EXPECT_TRUE(log_->flush());
        std::ifstream in(folder_ / "download.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Declared first: the log and the serving write into it until they go.
    testsupport::TemporaryFolder temporary_;
    fs::path folder_ = temporary_.path();
    std::string bytes_;
    std::unique_ptr<downloader::DownloadLog> log_;
    // Declared after log_, so that it is also destroyed before it.
    std::unique_ptr<Serving> serving_;
    std::string token_;
    // Guards fetches_, idle_ and fileChanged_. It is declared after serving_ and so destroyed
    // before it, which is why TearDown has to reset the serving: a late callback would otherwise
    // lock a mutex that is gone.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FetchEvent> fetches_;
    bool idle_ = false;
    bool fileChanged_ = false;
};

TEST(Token, Is128BitsUrlSafeAndNewEachTime) {
    const std::string a = newToken();
    const std::string b = newToken();
    // A character of this alphabet carries 6 bits: 21 would hold 126, so 128 bits need 22.
    EXPECT_EQ(a.size(), 22u);
    EXPECT_NE(a, b);
    // Letters, digits, - and _ make 64 characters and need no escaping in a path. The cast matters
    // because isalnum is undefined for a negative char.
    for (const char c : a + b)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
}

TEST_F(ServingTest, AnswersOnlyTheTwoAddressesAndTheSameNotFoundForEveryOther) {
    start();
    struct Case {
        const char* what;
        const char* method;
        const char* target;
        int status;
    };
    // Three targets answer 200: the page, the file and the player's copy. Two rows carry a wrong
    // token and there are 25 requests in all, so neither the limit on guesses nor the one on
    // requests a minute is reached.
    const Case cases[] = {
        {"the page", "GET", "/{T}/", 200},
        {"the file", "GET", "/{T}/{N}", 200},
        {"the player's file", "GET", "/{T}/play/{N}", 200},
        {"the player's folder", "GET", "/{T}/play/", 404},
        {"the player's other name", "GET", "/{T}/play/other.m4r", 404},
        {"a wrong token's page", "GET", "/{W}/", 404},
        {"a wrong token's file", "GET", "/{W}/{N}", 404},
        {"no token", "GET", "/", 404},
        {"the token without its slash", "GET", "/{T}", 404},
        {"another name", "GET", "/{T}/other.m4r", 404},
        {"the name undecoded differently", "GET",
         "/{T}/%e6%88%91%e7%9a%84%20%e9%93%83%e5%a3%b0.m4r", 404},
        {"dot dot", "GET", "/{T}/../{T}/", 404},
        {"dot dot out", "GET", "/{T}/../../../etc/passwd", 404},
        {"encoded dot dot", "GET", "/{T}/%2e%2e/{T}/{N}", 404},
        {"encoded dot dot in capitals", "GET", "/{T}/%2E%2E/%2E%2E/etc/passwd", 404},
        {"an encoded NUL after the page", "GET", "/{T}/%00", 404},
        {"an encoded NUL after the file", "GET", "/{T}/{N}%00", 404},
        {"an encoded NUL in the token", "GET", "/{T}%00/", 404},
        {"a doubled slash before", "GET", "//{T}/", 404},
        {"a doubled slash inside", "GET", "/{T}//{N}", 404},
        {"a query", "GET", "/{T}/?x=1", 404},
        {"an absolute address", "GET", "http://phone/{T}/", 404},
        {"POST to the page", "POST", "/{T}/", 404},
        {"PUT the file", "PUT", "/{T}/{N}", 404},
        {"DELETE the file", "DELETE", "/{T}/{N}", 404},
    };
    raw::Reply notFound;
    for (const auto& c : cases) {
        const raw::Reply reply = get(c.target, "", c.method);
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (c.status == 404) {
            EXPECT_EQ(reply.body, "") << c.what;
            auto headers = reply.headers;
            // Date depends on the second of the answer, so it cannot be compared.
            headers.erase("date");
            // The first 404 becomes the reference for the rest, and its status marks it as set. A
            // header that differed between two 404s would tell a caller which part of the path was
            // right.
            if (notFound.status == 0) notFound.headers = headers, notFound.status = 404;
            EXPECT_EQ(headers, notFound.headers) << c.what;
        }
    }
    const std::string log = logText();
    // Many of the refused targets contain the right token, and none of them may bring it into the
    // log.
    EXPECT_EQ(log.find(token_), std::string::npos) << log;
}

TEST_F(ServingTest, TheFileComesWithItsTypeNameLengthAndTag) {
    start();
    const raw::Reply reply = get("/{T}/{N}");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, bytes_);
    EXPECT_EQ(reply.headers.at("content-type"), "audio/mp4");
    EXPECT_EQ(reply.headers.at("content-length"), std::to_string(bytes_.size()));
    // Without its Chinese letters the name has no stem left, so the ASCII fallback is "ringtone".
    EXPECT_EQ(reply.headers.at("content-disposition"),
              "attachment; filename=\"ringtone.m4r\"; filename*=UTF-8''" + kEncodedName);
    EXPECT_EQ(reply.headers.at("accept-ranges"), "bytes");
    const std::string tag = reply.headers.at("etag");
    // A client that sends the tag back already has these bytes and gets 304 instead of the file.
    EXPECT_EQ(get("/{T}/{N}", "If-None-Match: " + tag + "\r\n").status, 304);
}

TEST_F(ServingTest, OnlyTheDownloadIsAnAttachment) {
    start();
    const raw::Reply download = get("/{T}/{N}");
    const raw::Reply play = get("/{T}/play/{N}");
    ASSERT_EQ(play.status, 200);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 200000 bytes.
    EXPECT_TRUE(play.body == bytes_);
    EXPECT_EQ(play.headers.at("content-type"), "audio/mp4");
    EXPECT_EQ(play.headers.count("content-disposition"), 0u);
    EXPECT_EQ(download.headers.at("content-disposition").rfind("attachment;", 0), 0u);
}

// Which answers make a delivery: only bytes of the download address count,
// and ranges count once they cover the file together.
TEST_F(ServingTest, ADeliveryIsTheWholeFileThroughTheDownloadAddress) {
    // 199999, so the range built from it spans the whole file although it is asked for as a range.
    const std::string last = std::to_string(bytes_.size() - 1);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> requests;  // target, range
        size_t deliveries;
    };
    // The three overlapping ranges are 50-150000, 0-60 and the last 50000 bytes, 150000-199999:
    // together 0-199999, one delivery. In the row with a gap, byte 100000 is missing. The last
    // byte followed by the whole range counts once, not twice.
    const Case cases[] = {
        {"one whole answer", {{"/{T}/{N}", ""}}, 1},
        {"the player's whole answer", {{"/{T}/play/{N}", ""}}, 0},
        {"the player's preload then a range",
         {{"/{T}/play/{N}", "bytes=0-"}, {"/{T}/{N}", "bytes=0-99"}},
         0},
        {"two ranges that cover the file",
         {{"/{T}/{N}", "bytes=0-99999"}, {"/{T}/{N}", "bytes=100000-"}},
         1},
        {"three overlapping ranges",
         {{"/{T}/{N}", "bytes=50-150000"},
          {"/{T}/{N}", "bytes=0-60"},
          {"/{T}/{N}", "bytes=-50000"}},
         1},
        {"ranges that leave a byte out",
         {{"/{T}/{N}", "bytes=0-99999"}, {"/{T}/{N}", "bytes=100001-"}},
         0},
        {"a range, then the player's rest",
         {{"/{T}/{N}", "bytes=0-99999"}, {"/{T}/play/{N}", "bytes=100000-"}},
         0},
        {"two whole answers", {{"/{T}/{N}", ""}, {"/{T}/{N}", ""}}, 2},
        {"a HEAD", {{"HEAD /{T}/{N}", ""}}, 0},
        {"the last byte alone, then the rest",
         {{"/{T}/{N}", "bytes=-1"}, {"/{T}/{N}", "bytes=0-" + last}},
         1},
    };
    for (const auto& c : cases) {
        serving_.reset();  // it writes to the log: gone before the log
        log_.reset();
        // Removed while no log is open, so the lines counted below belong to this case alone. The
        // new serving also starts without ranges remembered from the case before, and with a new
        // token.
        fs::remove(folder_ / "download.log");
        log_ = std::make_unique<downloader::DownloadLog>(folder_ / "download.log", false);
        start();
        {
            std::lock_guard lock(mutex_);
            fetches_.clear();
        }
        for (const auto& [target, range] : c.requests) {
            // A target that starts with "HEAD " carries its method; the five characters are cut
            // off before the request is sent.
            const bool head = target.rfind("HEAD ", 0) == 0;
            const raw::Reply reply =
                get(head ? target.substr(5) : target,
                    range.empty() ? "" : "Range: " + range + "\r\n", head ? "HEAD" : "GET");
            EXPECT_TRUE(reply.status == 200 || reply.status == 206) << c.what;
        }
        serving_->stop();  // every answer's end is told before stop returns
        size_t deliveries = 0;
        bool listened = false;
        std::lock_guard lock(mutex_);
        for (const auto& event : fetches_) {
            // done adds 0 or 1, so a delivery must be reported by exactly one event.
            deliveries += event.done;
            listened = listened || event.kind == FetchKind::listen;
            if (event.kind == FetchKind::listen) {
                EXPECT_FALSE(event.done) << c.what;
            }
        }
        EXPECT_EQ(deliveries, c.deliveries) << c.what;
        // The log says each delivery, from the same count.
        const std::string log = logText();
        // The newline after 200000 keeps a longer number from matching, and ++at moves the search
        // past the hit just found.
        size_t said = 0;
        for (size_t at = 0;
             (at = log.find("send 127.0.0.1 delivered 200000\n", at)) != std::string::npos; ++at)
            ++said;
        EXPECT_EQ(said, c.deliveries) << c.what;
        bool played = false;
        for (const auto& [target, range] : c.requests)
            played = played || target.find("/play/") != std::string::npos;
        // Requests for the player's address must show up as listen events, and a case without them
        // must show none.
        EXPECT_EQ(listened, played) << c.what;
    }
}

TEST_F(ServingTest, ThePageNamesTheRingtoneAndOffersItsFile) {
    ServeOptions options;
    // 29.6 s is shown rounded as 00:30. The size on the page is 200000 / 1024 = 195.3 KB.
    options.durationMs = 29600;
    start(options);
    const raw::Reply reply = get("/{T}/");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.at("content-type"), "text/html; charset=utf-8");
    // The addresses on the page are relative: from /{T}/, "play/" plus the name leads to the
    // player's address and the name alone to the download, so the page body need not spell out the
    // token.
    for (const std::string& part :
         {std::string("<audio"), std::string("src=\"play/") + kEncodedName + "\"",
          std::string("href=\"") + kEncodedName + "\" download",
          std::string(reinterpret_cast<const char*>(u8"下载铃声")),
          std::string(reinterpret_cast<const char*>(u8"我的 铃声.m4r")), std::string("00:30"),
          std::string("195.3 KB")})
        EXPECT_NE(reply.body.find(part), std::string::npos) << part;
}

// The iPhone's hint fits the file: how to import an .m4r, or else that an
// iPhone needs one, made in the maker.
TEST(ServingPage, TheIphoneHintOnlyForAnM4r) {
    const testsupport::TemporaryFolder temporary;
    const fs::path folder = temporary.path();
    const std::string importing = reinterpret_cast<const char*>(u8"库乐队");
    const std::string making = reinterpret_cast<const char*>(u8"铃声制作");
    // The last extension decides, in any case of letters: "m4r" without a dot has none, and
    // a.m4r.wav is a wav.
    for (const auto& [name, m4r] :
         std::vector<std::pair<std::string, bool>>{{"a.m4r", true},
                                                   {"B.M4R", true},
                                                   {"a.mp3", false},
                                                   {"a.m4a", false},
                                                   {"a.ogg", false},
                                                   {"m4r", false},
                                                   {"a.m4r.wav", false}}) {
        std::ofstream(folder / name) << "x";
        ServeOptions options;
        options.address = "127.0.0.1";
        // Started without callbacks and without a log, so both are optional.
        auto started = startServing(std::move(*openSendFile(folder / name)), options, {}, nullptr);
        ASSERT_TRUE(started) << started.message();
        const std::string url = (*started)->pageUrl();
        const std::string path = url.substr(url.find('/', 7));
        const raw::Reply page =
            raw::fetch("127.0.0.1", (*started)->port(),
                       "GET " + path + " HTTP/1.1\r\nHost: phone\r\nConnection: close\r\n\r\n");
        ASSERT_EQ(page.status, 200) << name;
        // Each page carries exactly one of the two hints.
        EXPECT_EQ(page.body.find(importing) != std::string::npos, m4r) << name;
        EXPECT_EQ(page.body.find(making) != std::string::npos, !m4r) << name;
    }
}

TEST_F(ServingTest, HeadAndRanges) {
    start();
    const std::string size = std::to_string(bytes_.size());
    struct Case {
        const char* what;
        const char* method;
        std::string range;
        int status;
        std::string body;
        std::string contentRange;
    };
    // Range ends are inclusive: 10-19 is ten bytes, and -3 means 199997-199999 of 200000. A start
    // at the size itself gives 416 with the size in Content-Range. Two ranges in one request are
    // answered with the whole file and 200.
    const Case cases[] = {
        {"HEAD", "HEAD", "", 200, "", ""},
        {"one range", "GET", "bytes=10-19", 206, bytes_.substr(10, 10), "bytes 10-19/" + size},
        {"an open range", "GET", "bytes=199990-", 206, bytes_.substr(199990),
         "bytes 199990-199999/" + size},
        {"a suffix", "GET", "bytes=-3", 206, bytes_.substr(bytes_.size() - 3),
         "bytes 199997-199999/" + size},
        {"HEAD of a range", "HEAD", "bytes=0-99", 206, "", "bytes 0-99/" + size},
        {"a range past the end", "GET", "bytes=" + size + "-", 416, "", "bytes */" + size},
        {"two ranges", "GET", "bytes=0-1,5-6", 200, bytes_, ""},
    };
    for (const auto& c : cases) {
        const std::string headers = c.range.empty() ? "" : "Range: " + c.range + "\r\n";
        // Not const, because operator[] inserts an empty value for a missing header, which is what
        // the rows without a Content-Range expect.
        raw::Reply reply = get("/{T}/{N}", headers, c.method);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_TRUE(reply.body == c.body) << c.what << ": " << reply.body.size() << " bytes";
        if (std::string(c.method) == "HEAD") {
            // HEAD announces the length that GET would send: the full size, or 100 for bytes 0-99.
            EXPECT_EQ(reply.headers["content-length"], c.range.empty() ? size : "100") << c.what;
        }
        EXPECT_EQ(reply.headers["content-range"], c.contentRange) << c.what;
    }
    // A stale If-Range gets the whole file.
    const raw::Reply stale = get("/{T}/{N}", "Range: bytes=0-9\r\nIf-Range: \"old\"\r\n");
    // The condition names a tag that is not the file's, so the range is dropped; ten bytes of a
    // newer version must not be joined to an older part.
    EXPECT_EQ(stale.status, 200);
    EXPECT_EQ(stale.body.size(), bytes_.size());
}

TEST_F(ServingTest, RequestLineAndHeadersOfAtMost8KiB) {
    start();
    // "GET /T/ HTTP/1.1\r\n" "Host: phone\r\n" "X: ...\r\n" "Connection: close\r\n" "\r\n"
    const std::string line = "GET /" + token_ + "/ HTTP/1.1\r\nHost: phone\r\n";
    const std::string tail = "Connection: close\r\n\r\n";
    // The length of everything but the padding. request() needs a total of at least this, or the
    // unsigned subtraction wraps.
    const size_t fixed = line.size() + tail.size() + std::string("X: \r\n").size();
    const auto request = [&](size_t total) {
        return line + "X: " + std::string(total - fixed, 'a') + "\r\n" + tail;
    };
    ASSERT_EQ(request(8192).size(), 8192u);
    // The limit is inclusive: 8192 bytes pass and one more gives 431.
    EXPECT_EQ(raw::fetch("127.0.0.1", serving_->port(), request(8192)).status, 200);
    const raw::Reply over = raw::fetch("127.0.0.1", serving_->port(), request(8193));
    EXPECT_NE(over.status, 200);
    EXPECT_EQ(over.status, 431);
    // Far more than the connection's memory: refused by the library itself.
    EXPECT_NE(raw::fetch("127.0.0.1", serving_->port(), request(100000)).status, 200);
}

TEST_F(ServingTest, ASlowClientIsCutOffAtTheHeaderTime) {
    ServeOptions options;
    // Short enough to pass after a few bytes at one byte per 100 ms.
    options.headerTime = 400ms;
    start(options);
    const int fd = raw::connectTo("127.0.0.1", serving_->port());
    ASSERT_GE(fd, 0);
    // A head of some 300 bytes, which would take half a minute at this pace.
    const std::string request = "GET /" + token_ +
                                "/ HTTP/1.1\r\nHost: phone\r\nX-Pad: " + std::string(250, 'p') +
                                "\r\n\r\n";
    // A byte every 100 ms: each read is quick, the whole never arrives in time.
    const auto [sent, cut] = dripUntilCut(fd, request);
    EXPECT_TRUE(cut);
    // Cut by the header time, long before the head could end: the count of
    // bytes is a generous bound (some 4 come within the header time).
    EXPECT_LT(sent, request.size() / 2);
    ::close(fd);
    EXPECT_EQ(get("/{T}/").status, 200);  // a quick client still gets in
}

// On a kept connection too: the next request has the request time from its
// first byte, however long the connection was idle before.
TEST_F(ServingTest, ASlowRequestOnAKeptConnectionIsCutAtTheRequestTime) {
    ServeOptions options;
    options.headerTime = 400ms;
    start(options);
    const int fd = raw::connectTo("127.0.0.1", serving_->port());
    ASSERT_TRUE(raw::sendAll(fd, expand("GET /{T}/ HTTP/1.1\r\nHost: phone\r\n\r\n")));
    ASSERT_EQ(raw::readReply(fd).status, 200);
    // 600 ms is longer than the 400 ms allowed for a request, so the time of the first request
    // must have stopped with its answer.
    EXPECT_FALSE(raw::closedWithin(fd, 600ms));  // idle, within the idle time: kept
    const std::string request =
        expand("GET /{T}/ HTTP/1.1\r\nHost: phone\r\nX-Pad: " + std::string(200, 'p') + "\r\n\r\n");
    const auto [sent, cut] = dripUntilCut(fd, request);
    EXPECT_TRUE(cut);
    // 15 bytes take 1.5 s, well over the 400 ms allowed yet far from the end of the request.
    EXPECT_LT(sent, 15u);  // some 4 bytes come within the request time
    ::close(fd);
}

TEST_F(ServingTest, AnIdleConnectionIsClosed) {
    ServeOptions options;
    // The default for the other times stays; 4 s below leave room for a coarse timer.
    options.connectionIdle = 1s;
    start(options);
    const int fd = raw::connectTo("127.0.0.1", serving_->port());
    ASSERT_TRUE(raw::sendAll(fd, expand("GET /{T}/ HTTP/1.1\r\nHost: phone\r\n\r\n")));
    EXPECT_EQ(raw::readReply(fd).status, 200);
    // Without a Connection: close header HTTP/1.1 keeps the connection after the answer, so the
    // close seen here comes from the idle time.
    EXPECT_TRUE(raw::closedWithin(fd, 4s));
    ::close(fd);
}

// Every connection busy (a request each, half sent): a ninth waits, unread,
// and is answered once one of them closes.
TEST_F(ServingTest, ANinthConnectionWaitsUntilOneCloses) {
    ServeOptions options;
    options.connectionsPerAddress = 8;
    start(options);
    std::vector<int> open;
    for (int i = 0; i < 8; ++i) {
        const int fd = raw::connectTo("127.0.0.1", serving_->port());
        ASSERT_GE(fd, 0);
        // An unfinished request line, so the server has to keep the connection and wait for more.
        ASSERT_TRUE(raw::sendAll(fd, "GET /"));
        open.push_back(fd);
    }
    // The system completes the handshake from the listen queue, so connecting and sending succeed
    // before the server takes the connection.
    const int ninth = raw::connectTo("127.0.0.1", serving_->port());
    ASSERT_GE(ninth, 0);
    ASSERT_TRUE(raw::sendAll(ninth, expand("GET /{T}/ HTTP/1.1\r\nHost: phone\r\n\r\n")));
    // Status 0 means that no answer came within 300 ms.
    EXPECT_EQ(raw::readReply(ninth, false, 300ms).status, 0);
    ::close(open.back());
    open.pop_back();
    // Nothing is sent again: the request has been waiting in the socket since before the place was
    // free.
    EXPECT_EQ(raw::readReply(ninth, false, 2s).status, 200);
    ::close(ninth);
    for (const int fd : open) ::close(fd);
}

// A phone's share of two connections busy with its own player, stalled
// on a file larger than the sockets hold: the download button still gets
// through, one of the player's making room (the player asks again).
TEST_F(ServingTest, ThePlayersConnectionsMakeRoomForTheDownload) {
    {
        // 64 << 20 is 64 MiB. It must be written before start(), which opens the file; bytes_
        // still holds the old content and is not compared in this test.
        std::ofstream(folder_ / kName, std::ios::binary | std::ios::trunc)
            << std::string(64 << 20, 'p');
    }
    start();
    std::vector<int> players;
    for (int i = 0; i < 2; ++i) {
        const int fd = raw::connectTo("127.0.0.1", serving_->port());
        ASSERT_TRUE(raw::sendAll(fd, expand("GET /{T}/play/{N} HTTP/1.1\r\nHost: phone\r\n\r\n")));
        players.push_back(fd);  // never read: the answer stalls
    }
    {
        std::unique_lock lock(mutex_);
        // Both player answers must be under way before the download asks, or it might just find a
        // free place and prove nothing.
        ASSERT_TRUE(changed_.wait_for(lock, 5s, [&] {
            return std::count_if(fetches_.begin(), fetches_.end(), [](const FetchEvent& event) {
                       return event.kind == FetchKind::listen;
                   }) == 2;
        }));
    }
    const auto asked = std::chrono::steady_clock::now();
    const raw::Reply download =
        raw::fetch("127.0.0.1", serving_->port(),
                   expand("GET /{T}/{N} HTTP/1.1\r\nHost: phone\r\nRange: bytes=0-9\r\n"
                          "Connection: close\r\n\r\n"));
    EXPECT_EQ(download.status, 206);
    // The players are still open and unread here, so the answer cannot have waited for them to
    // leave.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    for (const int fd : players) ::close(fd);
}

TEST_F(ServingTest, TheEleventhWrongTokenIsRefusedAndSoIsEverythingAfter) {
    start();
    // The wrong token is the same one each time, so repeated guesses count like new ones. Ten get
    // a 404, and the eleventh gets no answer at all, seen as status 0.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(get("/{W}/").status, 404) << i;
    EXPECT_EQ(get("/{W}/").status, 0);
    EXPECT_EQ(get("/{T}/").status, 0);  // the right token too, from that address
    EXPECT_NE(logText().find("send 127.0.0.1 refused"), std::string::npos);
}

// Refusals and the library's own messages reach the log, with the reason
// and never the token.
TEST_F(ServingTest, RefusalsAndTheLibrarysMessagesAreLoggedWithoutTheToken) {
    ServeOptions options;
    // The two good requests below use up the minute, so later ones are refused.
    options.requestsPerMinute = 2;
    start(options);
    EXPECT_EQ(get("/{T}/").status, 200);
    EXPECT_EQ(get("/{T}/").status, 200);
    // A header line without a colon: libmicrohttpd says why it drops it.
    (void)raw::fetch("127.0.0.1", serving_->port(),
                     expand("GET /{T}/ HTTP/1.1\r\nHost: phone\r\nno colon here\r\n\r\n"));
    EXPECT_EQ(get("/{T}/").status, 0);
    EXPECT_EQ(get("/{T}/").status, 0);
    // Refused without an answer, and not with the 400 that a GET with a body gets otherwise: the
    // limit on requests comes first.
    EXPECT_EQ(get("/{T}/", "Content-Length: 3\r\n").status, 0);
    // Stopped before the log is read, so that lines from requests still ending are in it.
    serving_->stop();
    const std::string log = logText();
    EXPECT_NE(log.find("send 127.0.0.1 refused: too many requests a minute"), std::string::npos)
        << log;
    // Once a minute for an address and a reason, however often it happens.
    EXPECT_EQ(log.find("too many requests a minute"), log.rfind("too many requests a minute"));
    EXPECT_NE(log.find("send server: "), std::string::npos) << log;
    EXPECT_EQ(log.find(token_), std::string::npos) << log;
}

TEST_F(ServingTest, AGetOrHeadWithABodyGets400) {
    start();
    struct Case {
        const char* method;
        const char* headers;
        int status;
    };
    // The announced bodies are not sent, so the answer has to come from the headers alone. A
    // length of 0 is no body and passes. POST gets its 404 whether or not it has a body.
    const Case cases[] = {
        {"GET", "Content-Length: 5\r\n", 400},          {"HEAD", "Content-Length: 5\r\n", 400},
        {"GET", "Transfer-Encoding: chunked\r\n", 400}, {"GET", "Content-Length: 0\r\n", 200},
        {"POST", "Content-Length: 5\r\n", 404},
    };
    for (const auto& c : cases) {
        const raw::Reply reply =
            raw::fetch("127.0.0.1", serving_->port(),
                       expand(std::string(c.method) + " /{T}/ HTTP/1.1\r\nHost: phone\r\n" +
                              c.headers + "Connection: close\r\n\r\n"),
                       std::string(c.method) == "HEAD");
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.headers;
    }
    EXPECT_NE(logText().find("refused: a GET or HEAD with a body"), std::string::npos);
}

// Rewritten in place at the same size: the serving ends rather than send
// new bytes under the old tag.
TEST_F(ServingTest, AFileChangedUnderTheServingEndsIt) {
    start();
    ASSERT_EQ(get("/{T}/{N}").status, 200);
    {
        std::string other = bytes_;
        // Flips the lowest bit of the first byte, so the content differs while the size stays the
        // same.
        other[0] = static_cast<char>(other[0] ^ 1);
        // Opening with in and out does not truncate or replace the file, so the very file the
        // serving holds open is rewritten.
        std::fstream(folder_ / kName, std::ios::in | std::ios::out | std::ios::binary) << other;
        const auto later = fs::last_write_time(folder_ / kName) + std::chrono::seconds(1);
        fs::last_write_time(folder_ / kName, later);  // as a coarse clock would not show otherwise
    }
    // With an If-Range that does not match, an unchanged file would come whole with 200, so
    // neither that nor a 206 is acceptable here.
    const raw::Reply reply = get("/{T}/{N}", "Range: bytes=0-9\r\nIf-Range: \"x\"\r\n");
    EXPECT_NE(reply.status, 200);
    EXPECT_NE(reply.status, 206);
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 5s, [&] { return fileChanged_; }));
    // Released before the calls below, so that a callback which still wants the mutex is not held
    // up.
    lock.unlock();
    EXPECT_FALSE(serving_->running());
    EXPECT_NE(logText().find("send serving ended: the file changed"), std::string::npos);
}

TEST_F(ServingTest, PathsOfAnotherLengthAreNotCountedAsGuesses) {
    start();
    // Twelve is more than the ten wrong tokens that are let through, but "favicon.ico" has 11
    // characters and a token has 22, so none of them counts.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(get("/favicon.ico").status, 404);
    EXPECT_EQ(get("/{T}/").status, 200);
}

TEST_F(ServingTest, AtMost64RequestsAMinuteFromOneAddress) {
    start();
    const int fd = raw::connectTo("127.0.0.1", serving_->port());
    // HEAD keeps the answers small, and without Connection: close all the requests share one
    // connection, which shows that the limit counts requests and not connections.
    const std::string request = expand("HEAD /{T}/ HTTP/1.1\r\nHost: phone\r\n\r\n");
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(raw::sendAll(fd, request));
        ASSERT_EQ(raw::readReply(fd, true).status, 200) << i;
    }
    (void)raw::sendAll(fd, request);
    // The 65th request gets no status line, the same as other refusals.
    const raw::Reply over = raw::readReply(fd, true);
    EXPECT_EQ(over.status, 0);
    ::close(fd);
}

TEST_F(ServingTest, ServesTheOpenedFileAfterARenameAndALinkInItsPlace) {
    start();
    std::ofstream(folder_ / "planted.m4r") << "planted";
    fs::rename(folder_ / kName, folder_ / "moved.m4r");
    // The name now leads to a link to other content, which a serving that opened the path again
    // for each request would send.
    fs::create_symlink(folder_ / "planted.m4r", folder_ / kName);
    const raw::Reply reply = get("/{T}/{N}");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body == bytes_);
}

TEST_F(ServingTest, ReportsProgressAndAWholeFetchAndLogsIt) {
    start();
    ASSERT_EQ(get("/{T}/{N}").status, 200);
    {
        std::unique_lock lock(mutex_);
        // The client can have read the last byte before the server reports the end, so the test
        // waits for done instead of looking at once.
        ASSERT_TRUE(
            changed_.wait_for(lock, 5s, [&] { return !fetches_.empty() && fetches_.back().done; }));
        // Progress may repeat a value but must not fall. Starting at 1 leaves a single event
        // without a partner to compare.
        for (size_t i = 1; i < fetches_.size(); ++i)
            EXPECT_LE(fetches_[i - 1].sent, fetches_[i].sent);
        EXPECT_EQ(fetches_.back().address, "127.0.0.1");
        EXPECT_EQ(fetches_.back().sent, bytes_.size());
        EXPECT_EQ(fetches_.back().total, bytes_.size());
        // Cleared under the lock, so the loop below sees the events of the range request alone.
        fetches_.clear();
    }
    // A range is not the whole file: never done.
    ASSERT_EQ(get("/{T}/{N}", "Range: bytes=0-99\r\n").status, 206);
    // Ends the answers first, after which the events are read without the lock.
    serving_->stop();
    for (const auto& event : fetches_) EXPECT_FALSE(event.done);
    const std::string log = logText();
    EXPECT_NE(log.find("send 127.0.0.1 file 200 " + std::to_string(bytes_.size())),
              std::string::npos)
        << log;
    // The number after the status is the bytes sent, 100 for this range, and not the size of the
    // file.
    EXPECT_NE(log.find("send 127.0.0.1 file 206 100"), std::string::npos) << log;
    EXPECT_EQ(log.find(token_), std::string::npos) << log;
}

TEST_F(ServingTest, StopEndsTheServingAndItsConnectionsAtOnce) {
    start();
    const int fd = raw::connectTo("127.0.0.1", serving_->port());
    // Half a request, so the connection is busy when the serving stops and would otherwise stay
    // open waiting for the rest.
    ASSERT_TRUE(raw::sendAll(fd, "GET /"));
    const uint16_t port = serving_->port();
    serving_->stop();
    EXPECT_FALSE(serving_->running());
    EXPECT_TRUE(raw::closedWithin(fd, 1s));
    ::close(fd);
    // A negative descriptor means the connection was refused: the listening socket is gone as
    // well.
    EXPECT_LT(raw::connectTo("127.0.0.1", port), 0);
}

TEST_F(ServingTest, EndsAfterTheIdleTimeWithoutARequest) {
    ServeOptions options;
    options.servingIdle = 300ms;
    start(options);
    const uint16_t port = serving_->port();
    std::unique_lock lock(mutex_);
    // The wait on idle_ ends as soon as the callback sets it; 5 s is just the bound for a failure.
    ASSERT_TRUE(changed_.wait_for(lock, 5s, [&] { return idle_; }));
    lock.unlock();
    EXPECT_FALSE(serving_->running());
    EXPECT_LT(raw::connectTo("127.0.0.1", port), 0);
}

// Only a request for the page or the file keeps the serving alive: a
// scanner's 404s do not.
TEST_F(ServingTest, NotFoundDoesNotRestartTheIdleTime) {
    ServeOptions options;
    // Longer than the pause of up to 100 ms between requests, so if a 404 restarted the time, it
    // would not run out while the loop goes on.
    options.servingIdle = 600ms;
    start(options);
    const auto started = std::chrono::steady_clock::now();
    bool ended = false;
    // Forty requests also stay below the 64 a minute, so they are answered and not refused.
    for (int i = 0; i < 40 && !ended; ++i) {  // some 4 s at most
        (void)get("/favicon.ico");
        std::unique_lock lock(mutex_);
        ended = changed_.wait_for(lock, 100ms, [&] { return idle_; });
    }
    EXPECT_TRUE(ended);
    // Lies between the 600 ms expected and the 4 s that the loop would take if the requests kept
    // the serving alive.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(StartServing, AnAddressNotOfThisMachineSaysWhy) {
    const testsupport::TemporaryFolder temporary;
    const fs::path folder = temporary.path();
    std::ofstream(folder / "a.mp3") << "x";
    ServeOptions options;
    options.address = "192.0.2.1";  // TEST-NET-1: never a local address
    auto started = startServing(std::move(*openSendFile(folder / "a.mp3")), options, {}, nullptr);
    EXPECT_FALSE(started);
    // Binding to an address of no local interface fails with EADDRNOTAVAIL, and the system's text
    // for it must be part of the message.
    EXPECT_NE(started.message().find(std::strerror(EADDRNOTAVAIL)), std::string::npos)
        << started.message();
}

TEST(StartServing, RefusesTheAnyAddressAndNonsense) {
    const testsupport::TemporaryFolder temporary;
    const fs::path folder = temporary.path();
    std::ofstream(folder / "a.mp3") << "x";
    for (const char* address : {"0.0.0.0", "", "not an address", "::1"}) {
        ServeOptions options;
        options.address = address;
        auto started =
            startServing(std::move(*openSendFile(folder / "a.mp3")), options, {}, nullptr);
        EXPECT_FALSE(started) << address;
        EXPECT_FALSE(started.message().empty()) << address;
    }
}

}  // namespace
}  // namespace sending
