// A bare HTTP client on a socket of its own, for requests no real client
// sends: every read and write is bounded in time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace raw {

// from: the local address to connect from, or empty for the system's choice.
inline int connectTo(const std::string& address, uint16_t port, const std::string& from = "") {
    // On success the caller owns the socket and has to close it; on failure it is closed here and
    // -1 comes back.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!from.empty()) {
        // The port stays 0, so the system picks a free one and only the address is fixed.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // One send may take only part of the bytes, so the loop goes on from there. MSG_NOSIGNAL
        // makes writing to a closed connection an error return instead of a SIGPIPE that would end
        // the test program.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Can be partly filled: status and headers are set once the head is in, but the body only when all
// its bytes came. A time-out in between leaves a status with an empty body.
struct Reply {
    int status = 0;                              // 0: no answer came
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // False does not prove that the connection is still open, since a complete answer is returned
    // without looking further.
    bool closed = false;  // the server closed the connection
};

// Reads one answer: its head, then Content-Length bytes (none for HEAD).
inline Reply readReply(int fd, bool head = false,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    Reply reply;
    std::string data;
    // One deadline for the whole answer, so a server sending a byte at a time can't stretch it.
    const auto end = std::chrono::steady_clock::now() + limit;
    size_t headEnd = std::string::npos;
    size_t wanted = std::string::npos;
    while (true) {
        if (headEnd == std::string::npos) {
            // Searched from the start after each read, because the blank line may arrive split
            // over two reads.
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::string top = data.substr(0, headEnd);
                // In "HTTP/1.1 200 OK" the version and the space take nine characters, so the
                // status is at 9 to 11.
                if (top.rfind("HTTP/1.", 0) == 0 && top.size() > 12)
                    reply.status = std::stoi(top.substr(9, 3));
                size_t at = top.find("\r\n");
                while (at != std::string::npos) {
                    const size_t next = top.find("\r\n", at + 2);
                    // On the last header next is npos; the count is then far too large and substr
                    // stops at the end of the text.
                    const std::string line = top.substr(at + 2, next - at - 2);
                    const size_t colon = line.find(':');
                    if (colon != std::string::npos) {
                        std::string name = line.substr(0, colon);
                        for (char& c : name) c = static_cast<char>(std::tolower(c));
                        size_t from = colon + 1;
                        while (from < line.size() && line[from] == ' ') ++from;
                        // A repeated name keeps its last value.
                        reply.headers[name] = line.substr(from);
                    }
                    at = next;
                }
                // Without a Content-Length the body counts as empty, so a chunked answer gives its
                // head only.
                wanted = head ? 0
                              : std::stoul(reply.headers.count("content-length")
                                               ? reply.headers["content-length"]
                                               : "0");
            }
        }
        // The 4 is the blank line's length. Bytes past the body are dropped with the local buffer,
        // so a connection should carry one request at a time.
        if (headEnd != std::string::npos && data.size() - headEnd - 4 >= wanted) {
            reply.body = data.substr(headEnd + 4, wanted);
            return reply;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Also keeps a negative time from poll, which would take it as no limit at all.
        if (left.count() <= 0) return reply;
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) return reply;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            reply.closed = true;
            if (headEnd == std::string::npos) reply.status = 0;
            return reply;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
}

// Whether the server closes the connection within the limit (EOF or reset).
inline bool closedWithin(int fd, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) return false;
        // What arrives is read and thrown away: left unread, it would keep poll returning at once
        // and hide the close behind it.
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
}

// One request on a connection of its own.
inline Reply fetch(const std::string& address, uint16_t port, const std::string& request,
                   bool head = false, const std::string& from = "",
                   std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const int fd = connectTo(address, port, from);
    // An empty reply has status 0, so a failed connection looks the same as no answer. A failed
    // send gives that too.
    if (fd < 0) return {};
    Reply reply;
    if (sendAll(fd, request)) reply = readReply(fd, head, limit);
    ::close(fd);
    return reply;
}

}  // namespace raw
