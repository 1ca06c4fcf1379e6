// An HTTP server on 127.0.0.1 for tests: routes given up front, every request
// recorded, and a lifetime after which it stops by itself.
#pragma once

#include "base/worker.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct RecordedRequest {
    std::string method;
    std::string target;   // path and query, as sent
    std::string path;     // decoded path
    std::string version;  // "HTTP/1.0"
    httplib::Headers headers;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class LoopbackServer {
public:
    using Routes = std::function<void(httplib::Server&)>;

    explicit LoopbackServer(const Routes& routes,
                            std::chrono::seconds lifetime = std::chrono::seconds(120));
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // "127.0.0.1:PORT"
    [[nodiscard]] std::string host() const;
    // "http://127.0.0.1:PORT" + path
    [[nodiscard]] std::string url(const std::string& path) const;

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    // Waits until at least count requests have arrived, or the timeout passes.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;

    void stop();

private:
    httplib::Server server_;
    int port_ = 0;
    base::Worker listener_;
    base::Worker watchdog_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    bool stopping_ = false;
};

}  // namespace testsupport
