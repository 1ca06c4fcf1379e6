// Hostile clients on one address of the test's network namespace (veth v0
// 10.200.0.1, where the serving listens) beside a polite phone on another
// (v1 10.200.0.2): whatever the hostile ones do, the phone's every request
// is answered within a second, and each hostile connection ends within its
// bound. Every loop ends by itself: an attack lasts a few seconds.
#include "send/serving.h"

#include "base/worker.h"
#include "log/download_log.h"
#include "raw_client.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace sending {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kServer = "10.200.0.1";
const std::string kPhone = "10.200.0.2";
constexpr std::chrono::milliseconds kAttack = 5s;
constexpr std::chrono::milliseconds kQuickAttack = 2s;  // answered or refused at once
// The request time, short for the test. Eight attackers on their share of
// two: a connection waits some three rounds, then has its request time,
// 2 to 3 s in all; the bound allows for the scheduler and stays under the
// attack's length, so that a connection left open would be seen.
constexpr auto kRequestTime = 500ms;
constexpr auto kBound = 4000ms;
constexpr int kAttackers = 8;

bool inTheNamespace() {
    const int fd = raw::connectTo("127.0.0.1", 1, kPhone);  // binds only where the address is
    if (fd >= 0) ::close(fd);
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, kPhone.c_str(), &local.sin_addr);
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    ::close(probe);
    return bound;
}

// Sleeps up to span, or less once stop is set.
void pause(const std::atomic<bool>& stop, std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (!stop && Clock::now() < end) std::this_thread::sleep_for(10ms);
}

struct Attack {
    const char* what;
    // One attacker's connection: runs until the server closes it or stop;
    // fd is connected to the serving.
    std::function<void(int fd, const std::string& token, const std::atomic<bool>& stop)> run;
    // How long one hostile connection may live, waiting and served, at most
    // (0: not checked).
    std::chrono::milliseconds bound;
    // How long it goes on: longer than the bound where connections may last.
    std::chrono::milliseconds length = kAttack;
};

class HostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!inTheNamespace()) GTEST_SKIP() << "needs the test's network namespace";
        std::ofstream(folder_ / "ring.m4r", std::ios::binary) << std::string(100000, 'r');
        log_ = std::make_unique<downloader::DownloadLog>(folder_ / "download.log", false);
    }
    void TearDown() override {
        serving_.reset();
        log_.reset();
    }

    void start() {
        ServeOptions options;
        options.address = kServer;
        options.headerTime = kRequestTime;
        base::Result<SendFile> opened = openSendFile(folder_ / "ring.m4r");
        ASSERT_TRUE(opened);
        auto started = startServing(std::move(*opened), options, {}, log_.get());
        ASSERT_TRUE(started) << started.message();
        serving_ = std::move(started).value();
        const std::string url = serving_->pageUrl();
        token_ = url.substr(url.size() - 23, 22);
    }

    // Declared first: the log and the serving write into it until they go.
    testsupport::TemporaryFolder temporary_;
    fs::path folder_ = temporary_.path();
    std::unique_ptr<downloader::DownloadLog> log_;
    std::unique_ptr<Serving> serving_;
    std::string token_;
};

TEST_F(HostileTest, APhoneOnAnotherAddressIsServedWithinASecondThroughout) {
    const auto drip = [](const std::string& head, std::chrono::milliseconds every) {
        return [head, every](int fd, const std::string& token, const std::atomic<bool>& stop) {
            std::string bytes = head;
            for (size_t at; (at = bytes.find("{T}")) != std::string::npos;)
                bytes.replace(at, 3, token);
            for (size_t i = 0; !stop && i < bytes.size(); ++i) {
                if (!raw::sendAll(fd, bytes.substr(i, 1))) return;
                if (raw::closedWithin(fd, every)) return;
            }
            while (!stop && raw::sendAll(fd, "1") && !raw::closedWithin(fd, every)) {
            }
        };
    };
    const Attack attacks[] = {
        {"a header byte every 300 ms",
         drip("GET /{T}/ HTTP/1.1\r\nHost: phone\r\nX-Pad: " + std::string(200, 'p') + "\r\n\r\n",
              300ms),
         kBound},
        {"a GET whose chunked body brings a byte every 300 ms",
         [](int fd, const std::string& token, const std::atomic<bool>& stop) {
             if (!raw::sendAll(fd, "GET /" + token +
                                       "/ HTTP/1.1\r\nHost: phone\r\n"
                                       "Transfer-Encoding: chunked\r\n\r\n"))
                 return;
             while (!stop && raw::sendAll(fd, "1") && !raw::closedWithin(fd, 300ms)) {
             }
         },
         kBound, kQuickAttack},
        {"a POST whose body brings a byte every 300 ms",
         drip("POST /{T}/ HTTP/1.1\r\nHost: phone\r\nContent-Length: 100000\r\n\r\n", 300ms),
         kBound},
        {"connections that send nothing",
         [](int fd, const std::string&, const std::atomic<bool>& stop) {
             while (!stop && !raw::closedWithin(fd, 100ms)) {
             }
         },
         kBound},
        {"guessed tokens as fast as it can",
         [](int fd, const std::string& token, const std::atomic<bool>&) {
             std::string wrong = token;
             wrong[3] = wrong[3] == 'x' ? 'y' : 'x';
             (void)raw::sendAll(fd, "GET /" + wrong + "/ HTTP/1.1\r\nHost: phone\r\n\r\n");
             (void)raw::readReply(fd, false, 1s);
         },
         0ms, kQuickAttack},
        {"requests as fast as it can",
         [](int fd, const std::string& token, const std::atomic<bool>& stop) {
             const std::string request = "HEAD /" + token + "/ HTTP/1.1\r\nHost: phone\r\n\r\n";
             while (!stop && raw::sendAll(fd, request) && raw::readReply(fd, true, 1s).status) {
             }
         },
         0ms, kQuickAttack},
    };
    for (const Attack& attack : attacks) {
        start();
        std::atomic<bool> stop{false};
        std::atomic<long> longest{0};  // ms, the longest-lived hostile connection
        std::vector<base::Worker> attackers(kAttackers);
        const std::string token = token_;
        const uint16_t port = serving_->port();
        for (base::Worker& attacker : attackers) {
            const bool started = attacker.start("attacker", [&, token, port](std::stop_token) {
                while (!stop) {  // reopened when cut
                    const int fd = raw::connectTo(kServer, port, kServer);
                    if (fd < 0) {
                        pause(stop, 50ms);
                        continue;
                    }
                    const auto opened = Clock::now();
                    attack.run(fd, token, stop);
                    if (!stop) {
                        const long lived =
                            long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     Clock::now() - opened)
                                     .count());
                        long seen = longest;
                        while (lived > seen && !longest.compare_exchange_weak(seen, lived)) {
                        }
                    }
                    ::close(fd);
                    pause(stop, 5ms);
                }
            });
            if (!started) {
                stop = true;  // the attackers under way end before the vector does
                FAIL() << attack.what << ": no thread for an attacker";
            }
        }
        int tries = 0;
        int answered = 0;
        std::chrono::milliseconds slowest{0};
        const auto end = Clock::now() + attack.length;
        pause(stop, 200ms);  // the attack under way
        while (Clock::now() < end) {
            const auto asked = Clock::now();
            const raw::Reply reply = raw::fetch(
                kServer, port,
                "GET /" + token + "/ HTTP/1.1\r\nHost: phone\r\nConnection: close\r\n\r\n", false,
                kPhone, 1s);
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
            ++tries;
            if (reply.status == 200) ++answered;
            slowest = std::max(slowest, took);
            std::this_thread::sleep_for(100ms);
        }
        stop = true;
        attackers.clear();
        serving_.reset();
        EXPECT_GT(tries, 5) << attack.what;
        EXPECT_EQ(answered, tries) << attack.what << ": the phone's answers";
        // Asking every 100 ms and answered at once, it has most of its tries:
        // one kept waiting for a free connection has a few.
        EXPECT_GE(answered, int(attack.length / 150ms)) << attack.what;
        EXPECT_LT(slowest, 1s) << attack.what;
        if (attack.bound.count() > 0) {
            EXPECT_LE(longest.load(), attack.bound.count()) << attack.what;
        }
        std::printf("%s: the phone %d of %d, slowest %lld ms; longest hostile connection %ld ms\n",
                    attack.what, answered, tries, static_cast<long long>(slowest.count()),
                    longest.load());
    }
}

}  // namespace
}  // namespace sending
