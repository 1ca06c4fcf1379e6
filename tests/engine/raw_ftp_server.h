// A loopback FTP control server that answers each command by a table the
// test gives it, and leaves unanswered the commands the table answers with
// nothing (a QUIT that never gets its reply). It keeps each control
// connection open until the client closes it or its lifetime ends, and
// stops by itself at the end of that lifetime. A table that answers EPSV
// with kPassive gets a data port that takes connections and sends nothing,
// so that a client goes on to the commands that name the file.
#pragma once

#include "base/worker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RawFtpServer {
public:
    // The reply to a command: its verb upper-cased, and its line without its
    // end; empty: no reply at all.
    using Replies = std::function<std::string(const std::string& verb, const std::string& line)>;
    // The reply that offers the server's data port.
    static constexpr const char* kPassive = "229 passive";

    explicit RawFtpServer(Replies replies, std::chrono::seconds lifetime = std::chrono::seconds(30))
        : replies_(std::move(replies)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 16);
        dataListener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        address.sin_port = 0;
        ::bind(dataListener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        length = sizeof address;
        ::getsockname(dataListener_, reinterpret_cast<sockaddr*>(&address), &length);
        dataPort_ = ntohs(address.sin_port);
        ::listen(dataListener_, 16);
        deadline_ = std::chrono::steady_clock::now() + lifetime;
        const bool accepting = acceptor_.start("ftp-acceptor", [this](std::stop_token) {
            while (!stopping_ && std::chrono::steady_clock::now() < deadline_) {
                if (readable(dataListener_, std::chrono::milliseconds(0))) {
                    // A data connection is held open, silent, to the end.
                    const int data = ::accept(dataListener_, nullptr, nullptr);
                    std::lock_guard lock(mutex_);
                    if (data >= 0) dataConnections_.push_back(data);
                }
                if (!readable(listener_, std::chrono::milliseconds(50))) continue;
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client < 0) continue;
                std::lock_guard lock(mutex_);
                workers_.emplace_back();
                if (workers_.back().start("ftp-control",
                                          [this, client](std::stop_token) { serve(client); }))
                    continue;
                // No thread to answer it: the connection is refused.
                workers_.pop_back();
                ::close(client);
            }
        });
        if (!accepting) {
            ::close(dataListener_);
            ::close(listener_);
            throw std::runtime_error("the FTP server has no thread to accept on");
        }
    }

    ~RawFtpServer() {
        stopping_ = true;
        acceptor_.join();
        std::vector<base::Worker> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& worker : workers) worker.join();
        for (const int data : dataConnections_) ::close(data);
        ::close(dataListener_);
        ::close(listener_);
    }

    [[nodiscard]] std::string url(const std::string& path) const {
        return "ftp://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The verbs received so far, in their order.
    [[nodiscard]] std::vector<std::string> verbs() const {
        std::lock_guard lock(mutex_);
        return verbs_;
    }
    // The command lines received so far, without their ends.
    [[nodiscard]] std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    static bool readable(int fd,
                         std::chrono::milliseconds within = std::chrono::milliseconds(100)) {
        timeval wait{0, static_cast<suseconds_t>(within.count() * 1000)};
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        return ::select(fd + 1, &set, nullptr, nullptr, &wait) > 0;
    }

    void serve(int client) {
        send(client, "220 ready\r\n");
        std::string pending;
        char buffer[1024];
        while (!stopping_ && std::chrono::steady_clock::now() < deadline_) {
            if (!readable(client)) continue;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                std::string verb = line.substr(0, line.find(' '));
                pending.erase(0, end + 2);
                for (char& c : verb)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                {
                    std::lock_guard lock(mutex_);
                    verbs_.push_back(verb);
                    lines_.push_back(line);
                }
                std::string reply = replies_(verb, line);
                if (reply == kPassive)
                    reply = "229 Entering Extended Passive Mode (|||" + std::to_string(dataPort_) +
                            "|)";
                if (!reply.empty()) send(client, reply + "\r\n");
            }
        }
        ::close(client);
    }
    static void send(int client, const std::string& text) {
        (void)::send(client, text.data(), text.size(), MSG_NOSIGNAL);
    }

    Replies replies_;
    int listener_ = -1;
    int port_ = 0;
    int dataListener_ = -1;
    int dataPort_ = 0;
    std::vector<int> dataConnections_;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stopping_{false};
    base::Worker acceptor_;
    mutable std::mutex mutex_;
    std::vector<base::Worker> workers_;
    std::vector<std::string> verbs_;
    std::vector<std::string> lines_;
};

}  // namespace testsupport
