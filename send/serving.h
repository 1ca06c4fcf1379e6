// Serving one file to phones on the local network, over libmicrohttpd.
//
// Why libmicrohttpd and not the cpp-httplib already in the build: Debian's
// cpp-httplib 0.11 is a compiled library whose header and URI limits are
// fixed when it is built, whose read timeout is per read (a client sending a
// byte a second is never cut off), and whose thread pool queues connections
// past its size instead of refusing them. libmicrohttpd bounds a
// connection's memory (and so its request line and headers), closes idle
// connections, takes connections accepted elsewhere, answers HEAD by itself,
// and hands every connection's socket to its notifier, which the request
// deadline below needs.
//
// The addresses are in routes.h: the page, the download (the only one that
// delivers) and the player's; every other request answers 404 with an empty
// body, a wrong token as a wrong path. The token is 128 bits from getrandom,
// new for every serving, compared in constant time.
//
// The serving accepts its connections itself and hands them to the library
// by the limits of limits.h: at most so many open at once and two from one
// address, the ones over that held, unread, until one of their address
// closes (an idle kept-alive one of that address is closed for them). A
// request must come whole, body and all, within the request time of its
// first byte (on a new connection, of its turn; on a kept one, of the first
// byte the socket received after the last answer); a GET or HEAD
// may not have a body at all (400). So many requests a minute are taken from
// one address, and one that sent the limit of wrong tokens is refused until
// the serving ends; refusals are logged with their reason, never the token.
// The file's size and change time are checked on every answer and every
// block read: when they moved, the serving ends, saying the file changed.
#pragma once

#include "base/error.h"
#include "send/send_file.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace downloader {
class DownloadLog;
}

namespace sending {

struct ServeOptions {
    std::string address;  // the IPv4 address to listen on; never 0.0.0.0
    // A request whole, from its first byte to the end of its body.
    std::chrono::milliseconds headerTime{std::chrono::seconds(10)};
    std::chrono::seconds connectionIdle{30};
    std::chrono::milliseconds servingIdle{std::chrono::minutes(15)};
    unsigned maxConnections = 8;
    unsigned connectionsPerAddress = 2;
    unsigned requestsPerMinute = 64;
    size_t maxHeaderBytes = 8 * 1024;  // the request line and the headers
    unsigned wrongTokenLimit = 10;
    int64_t durationMs = -1;  // shown on the page when known
};

enum class FetchKind {
    listen,    // the page's player fetched from the play address
    download,  // bytes went out through the download address
};

// What a phone has of the file, reported as it goes. For a download: the
// bytes of the file that reached it through the download address, counted
// once however many answers or ranges brought them, out of the file's
// size; done once they cover the whole file (a delivery, after its last
// answer went out), after which that phone starts again from nothing. A
// listen is reported once an answer of the play address starts.
struct FetchEvent {
    std::string address;
    FetchKind kind = FetchKind::download;
    uint64_t sent = 0;
    uint64_t total = 0;
    bool done = false;
};

// Called on the server's threads, one call at a time (never two at once);
// they must not block.
struct ServeEvents {
    std::function<void(const FetchEvent&)> fetch;
    std::function<void()> idleEnded;    // servingIdle passed without a request
    std::function<void()> fileChanged;  // the file changed under the serving, which ended
};

class Serving;

// A URL-safe token of 128 random bits (22 characters), or empty when the
// system gives no randomness.
[[nodiscard]] std::string newToken();

// What a serving that ended for want of requests says, in the window and the
// command alike: the idle time in minutes, or in seconds (rounded up) when
// not whole minutes. UTF-8.
[[nodiscard]] std::string idleEndedText(std::chrono::milliseconds idle);

// Listens on options.address, a port the system chooses, until stopped,
// destroyed, or idle for options.servingIdle; or says why nothing serves,
// for the user. log may be null.
[[nodiscard]] base::Result<std::unique_ptr<Serving>> startServing(SendFile file,
                                                                  ServeOptions options,
                                                                  ServeEvents events,
                                                                  downloader::DownloadLog* log);

class Serving {
public:
    ~Serving();
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

    // http://ADDRESS:PORT/TOKEN/
    [[nodiscard]] std::string pageUrl() const;
    // /TOKEN/NAME: the download's path on the server.
    [[nodiscard]] std::string filePath() const;
    // /TOKEN/play/NAME: the player's path.
    [[nodiscard]] std::string playPath() const;
    [[nodiscard]] uint16_t port() const;
    // Ends the serving at once: the socket closes and every connection with it.
    void stop();
    [[nodiscard]] bool running() const;

    struct State;

private:
    friend base::Result<std::unique_ptr<Serving>> startServing(SendFile, ServeOptions, ServeEvents,
                                                               downloader::DownloadLog*);
    explicit Serving(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace sending
