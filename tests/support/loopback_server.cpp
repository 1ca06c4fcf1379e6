#include "loopback_server.h"

namespace testsupport {

LoopbackServer::LoopbackServer(const Routes& routes, std::chrono::seconds lifetime) {
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        RecordedRequest recorded{request.method, request.target, request.path, request.version,
                                 request.headers};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(recorded));
        }
        changed_.notify_all();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_keep_alive_max_count(20);
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    watchdog_ = std::thread([this, lifetime] {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, lifetime, [this] { return stopping_; });
        lock.unlock();
        server_.stop();
    });
}

LoopbackServer::~LoopbackServer() {
    stop();
    if (watchdog_.joinable()) watchdog_.join();
    if (listener_.joinable()) listener_.join();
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
