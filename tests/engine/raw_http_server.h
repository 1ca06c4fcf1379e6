// A loopback HTTP server that answers each request with exactly the bytes a
// test gives it: wrong ranges, two lengths, cut bodies. One connection, one
// request, then it closes. It stops by itself at the end of its lifetime.
#pragma once

#include "base/worker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The head ends with the line end of its last header and has no blank line after it, as serve()
// cuts it. The lookups below work on that text each time and store nothing parsed.
struct RawRequest {
    std::string head;  // the request line and headers
    // The value of a header (its name in any case), or none.
    [[nodiscard]] std::optional<std::string> header(const std::string& name) const {
        // Lowers a copy, so the head keeps its own case. The cast matters because tolower is
        // undefined for a negative char.
        auto lower = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        // The line end before the name and the colon after it make this match a whole name: asking
        // for "Range" looks for "\r\nrange:", which does not match inside "If-Range:". The request
        // line has no line end before it and cannot match as a header.
        const std::string key = lower("\r\n" + name + ":");
        const size_t at = lower(head).find(key);
        if (at == std::string::npos) return std::nullopt;
        // Lowering changes no lengths, so a position found in the lowered copy is valid in the
        // head itself.
        size_t from = at + key.size();
        while (from < head.size() && head[from] == ' ') ++from;
        // Cut from the head as it was received, so a value such as an entity tag keeps its case
        // for an exact comparison.
        return head.substr(from, head.find("\r\n", from) - from);
    }
    // "bytes=a-b" as a and b (b empty: to the end).
    [[nodiscard]] std::optional<std::pair<uint64_t, std::optional<uint64_t>>> range() const {
        const auto value = header("Range");
        if (!value || value->rfind("bytes=", 0) != 0) return std::nullopt;
        // Skips the six characters of "bytes=". "bytes=100-199" gives 100 and 199, and
        // "bytes=100-" gives 100 and no end; both ends are inclusive, as in HTTP.
        const std::string bounds = value->substr(6);
        const size_t dash = bounds.find('-');
        if (dash == std::string::npos) return std::nullopt;
        const uint64_t first = std::stoull(bounds.substr(0, dash));
        const std::string last = bounds.substr(dash + 1);
        return std::make_pair(
            first, last.empty() ? std::nullopt : std::optional<uint64_t>(std::stoull(last)));
    }
};

// Tests fill this by position, so the order of the members matters to them. serve() looks at
// silent first, then at dripHeaders, and sends the body only when neither is set.
struct RawAnswer {
    std::string head;  // status line and headers, without the blank line
    std::string body;
    // Sends only this many bytes of the body, then closes.
    std::optional<size_t> cutAfter;
    // A pause after each 64 KiB of the body.
    std::chrono::microseconds pace{0};
    // Accepts and never answers.
    bool silent = false;
    // Sends the head without its end, then one more header line at this
    // pace for as long as the client listens.
    std::chrono::milliseconds dripHeaders{0};
};

// One acceptor thread hands each connection to a worker of its own, which reads the request, asks
// the handler and sends the answer. The handler therefore runs on worker threads, possibly several
// at once, and whatever it captures by reference must outlive the server.
class RawHttpServer {
public:
    using Handler = std::function<RawAnswer(const RawRequest&, int number)>;

    explicit RawHttpServer(Handler handler,
                           std::chrono::seconds lifetime = std::chrono::seconds(60))
        : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The port was left at zero, so the system picks a free one at bind; reading the address
        // back is how url() and port() learn it.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 64);
        // Only the acceptor looks at the deadline. A connection already accepted goes on until its
        // answer ends or the destructor sets stopping_.
        const auto deadline = std::chrono::steady_clock::now() + lifetime;
        const bool accepting = acceptor_.start("http-acceptor", [this, deadline](std::stop_token) {
            while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
                // select() changes the set and may change the wait, so both are built anew each
                // round. The 100 ms is also the longest an idle acceptor takes to notice
                // stopping_.
                timeval wait{0, 100000};
                fd_set set;
                FD_ZERO(&set);
                FD_SET(listener_, &set);
                if (::select(listener_ + 1, &set, nullptr, nullptr, &wait) <= 0) continue;
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client < 0) continue;
                // Numbers start at 0 and follow the order of accepting, so a handler can treat the
                // first connection differently from later ones.
                const int number = count_++;
                std::lock_guard lock(mutex_);
                workers_.emplace_back();
                if (workers_.back().start("http-answer", [this, client, number](std::stop_token) {
                        serve(client, number);
                    }))
                    continue;
                // No thread to answer it: the connection is closed unanswered.
                workers_.pop_back();
                ::close(client);
                // Counted here because serve() never runs for this connection; ended() would
                // otherwise stay behind connections().
                ++ended_;
            }
        });
        // A constructor that throws gets no destructor call, so the listener must be closed here.
        if (!accepting) {
            ::close(listener_);
            throw std::runtime_error("the HTTP server has no thread to accept on");
        }
    }

    ~RawHttpServer() {
        // The order matters: the flag ends the loops, joining the acceptor means no more workers
        // are added, and only then are the workers collected and joined.
        stopping_ = true;
        acceptor_.join();
        std::vector<base::Worker> workers;
        {
            std::lock_guard lock(mutex_);
            // Taken out under the lock but joined without it: serve() locks the same mutex to
            // record its request, and joining while holding it could wait forever.
            workers.swap(workers_);
        }
        for (auto& worker : workers) worker.join();
        ::close(listener_);
    }

    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] int connections() const { return count_; }
    // The connections that have ended: served, cut, or closed by the client.
    [[nodiscard]] int ended() const { return ended_; }
    [[nodiscard]] std::vector<RawRequest> requests() const {
        // Returns a copy, since workers may still be adding requests while a test reads them.
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve(int client, int number) {
        std::string head;
        char buffer[4096];
        // The head may come in several pieces, so it is gathered until the blank line. Bytes that
        // follow the blank line are not used.
        while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
            timeval wait{0, 100000};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(client, &set);
            if (::select(client + 1, &set, nullptr, nullptr, &wait) <= 0) continue;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        // The 2 keeps the line end of the last header and drops the blank line's own.
        RawRequest request{head.substr(0, head.find("\r\n\r\n") + 2)};
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler is asked, so a request shows in requests() even when its
            // answer is silent. The lock is gone by the time the handler runs.
            requests_.push_back(request);
        }
        const RawAnswer answer = handler_(request, number);
        if (answer.silent) {
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (answer.dripHeaders.count() > 0) {
            // One line end only, so the head stays open and the client goes on waiting for
            // headers. Each dripped line is 8 + 90 + 2 = 100 bytes, and the loop ends when a send
            // fails or the server stops.
            const std::string start = answer.head + "\r\n";
            const std::string line = "X-Drip: " + std::string(90, 'd') + "\r\n";
            for (bool sent = send(client, start.data(), start.size()); sent && !stopping_;) {
                std::this_thread::sleep_for(answer.dripHeaders);
                sent = send(client, line.data(), line.size());
            }
        } else {
            // Adds the last header and the blank line, which is why a RawAnswer's head must not
            // end with a line end.
            const std::string start = answer.head + "\r\nConnection: close\r\n\r\n";
            send(client, start.data(), start.size());
            // A cut beyond the body is the whole body. The head goes out as given, so its
            // Content-Length may promise more than is sent.
            const size_t length =
                std::min(answer.body.size(), answer.cutAfter.value_or(answer.body.size()));
            for (size_t at = 0; at < length && !stopping_;) {
                // With a pace of 5 ms, a body of 4 MiB goes out as 64 pieces and takes at least
                // 320 ms. The pause also follows the last piece.
                const size_t n = std::min<size_t>(64 * 1024, length - at);
                if (!send(client, answer.body.data() + at, n)) break;
                at += n;
                if (answer.pace.count() > 0) std::this_thread::sleep_for(answer.pace);
            }
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
        ++ended_;
    }
    static bool send(int client, const char* data, size_t size) {
        while (size > 0) {
            // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
            // connection closed by the client into a failed send instead of a SIGPIPE that would
            // end the test process.
            const ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> count_{0};
    std::atomic<int> ended_{0};
    std::atomic<bool> stopping_{false};
    base::Worker acceptor_;
    // Guards workers_ and requests_; the counters and the stop flag are atomic and read without
    // it.
    mutable std::mutex mutex_;
    std::vector<base::Worker> workers_;
    std::vector<RawRequest> requests_;
};

// An answer that serves the asked range of a file as a well-behaved server
// would: 206 with its Content-Range, or 200 with the whole file.
inline RawAnswer servedRange(const RawRequest& request, const std::string& file,
                             const std::string& etag = "\"v1\"") {
    RawAnswer answer;
    const auto range = request.range();
    // Begins with a line end and has none at its close, so it can be appended to a head that
    // serve() will finish.
    const std::string validator = etag.empty() ? "" : "\r\nETag: " + etag;
    const auto ifRange = request.header("If-Range");
    // A start at or past the end also gets the whole file. An empty file always leaves here, so
    // the size minus one below never wraps.
    if (!range || range->first >= file.size() || (ifRange && *ifRange != etag)) {
        answer.head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size()) + validator;
        answer.body = file;
        return answer;
    }
    // An end past the file is pulled back: bytes 90-200 of a 100-byte file become 90-99/100 with a
    // length of 10.
    const uint64_t last =
        std::min<uint64_t>(range->second.value_or(file.size() - 1), file.size() - 1);
    answer.head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                  std::to_string(range->first) + "-" + std::to_string(last) + "/" +
                  std::to_string(file.size()) +
                  "\r\nContent-Length: " + std::to_string(last - range->first + 1) + validator;
    answer.body = file.substr(range->first, last - range->first + 1);
    return answer;
}

}  // namespace testsupport
