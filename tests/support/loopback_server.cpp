/*
 * Serves test routes on a free loopback port with two workers: one listens, the other sleeps until
 * the lifetime passes or stop() is called and then stops the server. Each request is recorded
 * under mutex_ before it is routed, and changed_ wakes both the tests waiting for a count and the
 * watchdog. The destructor stops first and joins afterwards.
 */
#include "loopback_server.h"

#include <stdexcept>
#include <thread>

namespace testsupport {

LoopbackServer::LoopbackServer(const Routes& routes, std::chrono::seconds lifetime) {
    // Runs ahead of routing, so a request that no route matches is recorded too; Unhandled lets
    // the routing go on.
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        RecordedRequest recorded{request.method, request.target, request.path, request.version,
                                 request.headers};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(recorded));
        }
        // The watchdog and waitForRequests share this condition, so waking a single waiter could
        // miss the test.
        changed_.notify_all();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_keep_alive_max_count(20);
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (!listener_.start("loopback-listen",
                         [this](std::stop_token) { server_.listen_after_bind(); }))
        throw std::runtime_error("the loopback server has no thread to listen on");
    // Gives the listener up to about 5 s, in steps of 1 ms, to come up before the constructor goes
    // on.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!watchdog_.start("loopback-watch", [this, lifetime](std::stop_token) {
            std::unique_lock lock(mutex_);
            // The predicate sends the watchdog back to sleep when a recorded request wakes it.
            changed_.wait_for(lock, lifetime, [this] { return stopping_; });
            // Released before stopping, since a handler still running may need mutex_ to record
            // its request.
            lock.unlock();
            server_.stop();
        })) {
        // Without its watch it would outlive its test: it ends now.
        server_.stop();
        throw std::runtime_error("the loopback server has no thread to end it");
    }
}

LoopbackServer::~LoopbackServer() {
    // Wakes the watchdog, which could otherwise hold up the join for the rest of the lifetime.
    stop();
    watchdog_.join();
    listener_.join();
}

void LoopbackServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_.stop();
}

std::string LoopbackServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string LoopbackServer::url(const std::string& path) const { return "http://" + host() + path; }

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

}  // namespace testsupport
