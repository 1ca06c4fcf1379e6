/*
 * Serves one file and its page over HTTP from a single address until stopped, idle, or told by the
 * file that it changed. The acceptor thread takes connections, applies the limits and hands
 * sockets to libmicrohttpd, whose own thread calls back into State for each request. A request
 * passes from uriLog through admit and answer to a queued response, State::read supplies the
 * file's bytes, and completed logs the result and frees the request. Both threads share State's
 * tables under its mutex. Stopping must end the acceptor first and the daemon second, before State
 * is destroyed.
 */
#include "send/serving.h"

#include "base/utf8_literal.h"
#include "base/worker.h"
#include "log/download_log.h"
#include "send/byte_range.h"
#include "send/delivery.h"
#include "send/limits.h"
#include "send/log_line.h"
#include "send/page.h"
#include "send/routes.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace sending {
namespace {

using Clock = std::chrono::steady_clock;

using base::utf8;

constexpr size_t kConnectionMemory = 32768;  // MHD's own bound on a connection's buffers
// The block size asked of the library for a file's response, and so the scale of one State::read.
constexpr size_t kBlock = 256 * 1024;
// Connections the kernel may queue while the acceptor is busy elsewhere.
constexpr int kBacklog = 64;
constexpr unsigned kLibraryLines = 200;  // of libmicrohttpd's own, a serving
// The longest the acceptor sleeps. Deadlines have no timer of their own, so one can be noticed
// about this much late.
constexpr auto kTick = std::chrono::milliseconds(50);

// The bytes a TCP socket has received so far (0 when it cannot say).
uint64_t receivedBytes(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
    return info.tcpi_bytes_received;
}

// The port is left out, so that all connections of one address share a key in the limits, the
// waiting queue and the delivered table. A null address or another family gives "?".
std::string addressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address == nullptr) return text;
    if (address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
    else if (address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                    sizeof text);
    return text;
}

// An answer of the file under way: the bytes of it that went out so far.
struct Transfer {
    std::atomic<uint64_t> sent{0};
    bool announced = false;  // its listen reported (only the reader's thread touches it)
};

// Made by the uriLog callback when the request line is in, carried by the library as the request's
// context, and deleted in completed. admitted and answered record how far it has come, because the
// library calls the access handler several times for one request.
struct Request {
    std::string uri;  // as it came, undecoded
    std::string address;
    bool admitted = false;
    bool answered = false;
    bool head = false;
    bool known = false;  // GET or HEAD
    bool body = false;   // it said it has one
    Route route = Route::notFound;
    const char* what = "not-found";  // as the log names it
    // Stays 0 until a response is queued. completed writes no log line for a request that was
    // dropped without one.
    unsigned status = 0;
    uint64_t first = 0;  // the file's bytes answered: [first, first + length)
    uint64_t length = 0;
    uint64_t bodyBytes = 0;  // the page's, for GET
    // Shared with the response's Reader, so the count can still be read in completed whichever of
    // the two is freed first. Null for answers that carry no file.
    std::shared_ptr<Transfer> transfer;
};

// What the acceptor needs to judge a connection the library holds. The entry lives from opened to
// closed, under State::mutex. The library owns fd and closes it; here it is only examined or shut
// down.
struct Connection {
    int fd = -1;
    std::string address;
    Clock::time_point deadline;
    bool reading = true;    // the deadline holds: a request is (or may be) on its way
    bool between = false;   // kept alive after an answer, no request line yet
    bool playing = false;   // answering the player, which asks again for what it needs
    uint64_t received = 0;  // the bytes that had come when its last answer ended
    // Set once the socket is shut down. The entry, and its place in the limits, stays until the
    // library reports the close.
    bool cut = false;
};

// A connection accepted and held until its address may have another.
struct Waiting {
    // Owned by this entry: it is closed on expiry or at the stop, or passes to hand.
    int fd = -1;
    std::string address;
    // The address in its binary form, which MHD_add_connection wants when the connection is handed
    // over later.
    sockaddr_storage from{};
    socklen_t length = 0;
    Clock::time_point until;
};

// Why the serving ends by itself. A call of Serving::stop leaves it at none.
enum class Ending { none, idle, changed };

}  // namespace

// What the acceptor, the daemon's thread and the owner share. The library's callbacks lock mutex
// and may run while daemonMutex is held, so daemonMutex must not be taken under mutex. Events are
// told with mutex released. Paths, page and header texts are filled in before either thread starts
// and are then read without a lock.
struct Serving::State {
    SendFile file;
    ServeOptions options;
    ServeEvents events;
    downloader::DownloadLog* log = nullptr;
    Paths paths;
    // Must stay unchanged while the daemon runs: sendPage gives the library a pointer into it, not
    // a copy.
    std::string page;
    std::string contentType;
    std::string disposition;
    uint16_t port = 0;
    int listener = -1;
    int wakeFd = -1;

    // Guards daemon, so that no connection is handed to a daemon that is being stopped.
    std::mutex daemonMutex;
    MHD_Daemon* daemon = nullptr;
    std::atomic<bool> running{false};

    std::mutex mutex;  // everything below
    bool stopping = false;
    Ending ending = Ending::none;
    std::map<MHD_Connection*, Connection> connections;
    std::deque<Waiting> waiting;
    Limits limits;
    std::map<std::pair<std::string, std::string>, Clock::time_point> refusalsLogged;
    unsigned libraryLines = 0;
    std::map<std::string, Coverage> delivered;  // by the phone's address
    Clock::time_point lastRequest = Clock::now();
    base::Worker acceptor;

    std::mutex eventsMutex;  // one event at a time, whichever thread it comes from

    State(SendFile sending, ServeOptions given)
        : file(std::move(sending)),
          options(std::move(given)),
          limits(LimitOptions{options.maxConnections, options.connectionsPerAddress, 32,
                              options.requestsPerMinute, options.wrongTokenLimit}) {}

    // The acceptor and the daemon must have ended by now, as both use a plain pointer to this
    // object. What is closed here are the descriptors left over, which also covers a start that
    // failed halfway.
    ~State() {
        for (const Waiting& held : waiting) ::close(held.fd);
        if (listener >= 0) ::close(listener);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void writeLog(const std::string& line) {
        if (log != nullptr) log->write(line);
    }

    // A refusal's line, at most once a minute for an address and a reason,
    // so that a client that keeps trying cannot fill the log. Under mutex.
    void logRefusal(const std::string& address, std::string_view reason) {
        const auto now = Clock::now();
        auto [at, fresh] = refusalsLogged.try_emplace({address, std::string(reason)}, now);
        if (!fresh && now - at->second < std::chrono::minutes(1)) return;
        // The time moves on only when a line is written. Were it moved by suppressed refusals too,
        // a client that never pauses would be logged once and then no more.
        at->second = now;
        writeLog(refusalLine(address, reason));
    }

    void tell(const FetchEvent& event) {
        if (!events.fetch) return;
        // Held for the whole callback, so a slow receiver also holds up the thread that sends the
        // file.
        std::lock_guard lock(eventsMutex);
        events.fetch(event);
    }

    void wake() const {
        // Adds to the eventfd's counter, which ends the acceptor's poll. Several wakes before the
        // next read merge into one. A failed write costs at most one tick.
        const uint64_t one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
    }

    // Asks the acceptor to end the serving (a server thread cannot stop the
    // daemon it runs on).
    void end(Ending why) {
        {
            std::lock_guard lock(mutex);
            // The first reason stands; later ones do not replace it.
            if (ending == Ending::none) ending = why;
        }
        wake();
    }

    void stopDaemon() {
        // The library waits for its thread here, and that thread's callbacks lock mutex, so a
        // caller holding mutex would deadlock. A second call finds daemon null and does nothing
        // more.
        std::lock_guard lock(daemonMutex);
        if (daemon != nullptr) {
            MHD_stop_daemon(daemon);
            daemon = nullptr;
        }
        running = false;
    }

    // Hands an accepted connection to the library, which closes it if it
    // cannot take it. Its place in the limits is taken already.
    void hand(int fd, const sockaddr* from, socklen_t length, const std::string& address) {
        // Called without mutex, since the library may report the connection while it is being
        // added. If it is not taken, the place counted for it in the limits is given back below;
        // otherwise closed does that.
        bool taken = false;
        {
            std::lock_guard lock(daemonMutex);
            if (daemon != nullptr)
                taken =
                    MHD_add_connection(daemon, fd, from, length) == MHD_YES;  // closes on failure
            else
                ::close(fd);
        }
        if (!taken) {
            std::lock_guard lock(mutex);
            limits.closed(address);
        }
    }

    // The acceptor: takes the connections, holds the ones over their
    // address's share, cuts those past their deadline, and ends the serving
    // when it is idle or its file changed.
    void accepting() {
        while (true) {
            // revents begin at 0, so a poll that fails or is interrupted reads as nothing ready,
            // and the checks of deadlines below still run.
            pollfd watch[2] = {{listener, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            (void)::poll(watch, 2, int(kTick.count()));
            if ((watch[1].revents & POLLIN) != 0) {
                uint64_t count = 0;
                (void)!::read(wakeFd, &count, sizeof count);
            }
            // One connection a turn is enough: while more are queued the listener stays readable
            // and the next poll returns at once.
            if ((watch[0].revents & POLLIN) != 0) acceptOne();

            // Gathered under the lock and handed over after it, because hand takes daemonMutex and
            // may lock mutex itself.
            std::vector<Waiting> opening;
            Ending why = Ending::none;
            {
                std::lock_guard lock(mutex);
                // Serving::stop asked for this and does the cleaning up itself, so finish and its
                // events are passed over.
                if (stopping) return;
                const auto now = Clock::now();
                // An address whose connections are all busy with the player
                // makes room by one of those; one kept alive makes room first.
                std::set<std::string> idleFrom;
                for (const auto& entry : connections)
                    if (entry.second.between && !entry.second.cut)
                        idleFrom.insert(entry.second.address);
                std::set<std::string> yielded;
                for (auto& entry : connections) {
                    Connection& state = entry.second;
                    // Already shut down; the library has yet to report its close.
                    if (state.cut) continue;
                    // A kept connection's next request has its request time
                    // from its first byte, seen here before its request line.
                    if (state.between && receivedBytes(state.fd) > state.received) {
                        state.between = false;
                        // The earlier of the two holds. With 10 s of idle time left and a header
                        // time of 5 s the request gets 5 s; with 3 s left it keeps 3, so a first
                        // byte cannot buy more time.
                        state.deadline = std::min(state.deadline, now + options.headerTime);
                    }
                    // While an answer goes out reading is false, so a long download is not cut by
                    // the deadline of its request.
                    const bool late = state.reading && now >= state.deadline;
                    // A kept-alive connection, or the player's, makes room
                    // for one of its address that waits.
                    const bool mayYield =
                        state.between || (state.playing && idleFrom.count(state.address) == 0 &&
                                          yielded.count(state.address) == 0);
                    const bool yields =
                        mayYield &&
                        limits.openFrom(state.address) >= options.connectionsPerAddress &&
                        std::any_of(waiting.begin(), waiting.end(), [&](const Waiting& held) {
                            return held.address == state.address;
                        });
                    if (yields) yielded.insert(state.address);
                    // Shut down rather than closed: the library still owns the descriptor. It sees
                    // the connection end, closes it and calls closed, which frees the place for
                    // the one waiting.
                    if (late || yields) {
                        (void)::shutdown(state.fd, SHUT_RDWR);
                        state.cut = true;
                    }
                }
                // Goes from the oldest to the newest, so a free place goes to the address's
                // longest-waiting connection. It is counted as opened at once, so that the next
                // mayOpen in this loop already sees it taken.
                for (auto held = waiting.begin(); held != waiting.end();) {
                    // Its time ran out before a place came free. It never reached the library or
                    // the limits, so closing the socket is all there is to undo.
                    if (now >= held->until) {
                        ::close(held->fd);
                        held = waiting.erase(held);
                    } else if (limits.mayOpen(held->address)) {
                        limits.opened(held->address);
                        opening.push_back(*held);
                        held = waiting.erase(held);
                    } else {
                        ++held;
                    }
                }
                // State::read renews lastRequest with each block, so a download under way holds
                // this off even when no new request comes.
                if (ending == Ending::none && now - lastRequest >= options.servingIdle)
                    ending = Ending::idle;
                why = ending;
                if (why != Ending::none) stopping = true;
            }
            // Also done when the serving is about to end: these sockets have left the waiting
            // queue, and the daemon's stop then closes them.
            for (const Waiting& held : opening)
                hand(held.fd, reinterpret_cast<const sockaddr*>(&held.from), held.length,
                     held.address);
            if (why != Ending::none) {
                finish(why);
                return;
            }
        }
    }

    // On the acceptor's thread, which Serving::stop joins before it looks
    // at the listener.
    void finish(Ending why) {
        // The daemon stops before the event is told, so no answer is in progress and running() is
        // already false when the receiver hears of it.
        stopDaemon();
        ::close(listener);
        // Tells Serving::stop that the listener is closed, so it does not close the number again.
        listener = -1;
        if (why == Ending::idle) {
            writeLog("send serving ended: idle");
            if (events.idleEnded) events.idleEnded();
        } else {
            writeLog("send serving ended: the file changed");
            if (events.fileChanged) events.fileChanged();
        }
    }

    void acceptOne() {
        Waiting held;
        held.length = sizeof held.from;
        held.fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&held.from), &held.length,
                            SOCK_CLOEXEC);
        // The client may have gone between poll and accept, or descriptors may have run out.
        // Either way the loop simply goes on.
        if (held.fd < 0) return;
        held.address = addressText(reinterpret_cast<const sockaddr*>(&held.from));
        Decision decision;
        {
            std::lock_guard lock(mutex);
            // How many this address already has in the queue, which the limits weigh along with
            // the queue's total.
            const auto from =
                size_t(std::count_if(waiting.begin(), waiting.end(), [&](const Waiting& other) {
                    return other.address == held.address;
                }));
            decision = limits.connection(held.address, waiting.size(), from);
            if (decision.verdict == Verdict::admit) {
                // Counted under the same lock as the decision. Counted only after the hand-over,
                // the place could be given twice.
                limits.opened(held.address);
            } else if (decision.verdict == Verdict::wait) {
                held.until = Clock::now() + options.connectionIdle;
                // The queue now owns the socket, so neither branch after the lock touches it.
                waiting.push_back(held);
            } else {
                logRefusal(held.address, decision.reason);
            }
        }
        if (decision.verdict == Verdict::admit)
            hand(held.fd, reinterpret_cast<const sockaddr*>(&held.from), held.length, held.address);
        else if (decision.verdict == Verdict::refuse)
            ::close(held.fd);
    }

    // The first call for a request, once its headers are in: refuses a
    // client over its rate. A request that is not GET or HEAD is answered at
    // once; a GET or HEAD with a body gets 400. Either way its body, if it
    // comes, must come within the connection's deadline.
    MHD_Result admit(MHD_Connection* connection, Request& request, const char* method,
                     const char* version) {
        request.admitted = true;
        {
            std::lock_guard lock(mutex);
            const Decision decision = limits.request(request.address, Clock::now());
            if (decision.verdict != Verdict::admit) {
                logRefusal(request.address, decision.reason);
                // MHD_NO makes the library close the connection without an answer. status stays 0,
                // so the refusal's line is the only trace in the log.
                return MHD_NO;
            }
        }
        const std::string_view methodName = method;
        request.head = methodName == MHD_HTTP_METHOD_HEAD;
        request.known = methodName == MHD_HTTP_METHOD_GET || request.head;
        const std::string_view length = headerOf(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        // "Content-Length: 0" counts as no body. Any other length does, as does any
        // Transfer-Encoding, whose length is not known beforehand.
        request.body = (!length.empty() && length != "0") ||
                       !headerOf(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING).empty();

        // Rebuilds the size of the header block from its parts, with a line end of 2 after each
        // line and 2 for the empty line. "GET / HTTP/1.1" alone gives 3+1+1+1+8+2+2 = 18; a header
        // "A: b" adds 1+2+1+2 = 6.
        size_t headerBytes =
            methodName.size() + 1 + request.uri.size() + 1 + std::strlen(version) + 2 + 2;
        MHD_get_connection_values(
            connection, MHD_HEADER_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) {
                *static_cast<size_t*>(cls) +=
                    std::strlen(key) + 2 + (value ? std::strlen(value) : 0) + 2;
                return MHD_YES;
            },
            &headerBytes);
        if (headerBytes > options.maxHeaderBytes) {
            // Names the answer in the log. This request never reaches routeOf, which would
            // otherwise set the name.
            request.what = "too-large";
            request.answered = true;
            return empty(connection, request, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE);
        }
        if (request.known && request.body) {
            request.what = "body";
            request.answered = true;
            {
                std::lock_guard lock(mutex);
                logRefusal(request.address, "a GET or HEAD with a body");
            }
            return empty(connection, request, MHD_HTTP_BAD_REQUEST);
        }
        if (!request.known) return answer(connection, request);
        // Nothing is queued yet: the library goes on and calls the access handler again, which
        // then leads to answer.
        return MHD_YES;
    }

    // Once the whole request is in.
    MHD_Result answer(MHD_Connection* connection, Request& request) {
        request.answered = true;
        request.route = routeOf(request.uri, request.known, paths);
        request.what = routeName(request.route);
        {
            // With the request complete, its deadline no longer counts. A request with a body
            // keeps it, since that body may still be arriving.
            std::lock_guard lock(mutex);
            if (auto found = connections.find(connection);
                found != connections.end() && !request.body)
                found->second.reading = false;
            // Only the serving's own addresses put off the idle end. Guesses and stray paths
            // cannot keep it running.
            if (request.route == Route::page || request.route == Route::download ||
                request.route == Route::play)
                lastRequest = Clock::now();
            if (request.route == Route::wrongToken && limits.wrongToken(request.address))
                logRefusal(request.address, "too many wrong tokens");
        }
        switch (request.route) {
            case Route::page:
                return sendPage(connection, request);
            // The lock ends with this block, before sendFile, which may call end and lock the same
            // mutex again.
            case Route::play: {
                std::lock_guard lock(mutex);
                if (auto found = connections.find(connection); found != connections.end())
                    found->second.playing = true;
            }
                return sendFile(connection, request);
            case Route::download:
                return sendFile(connection, request);
            case Route::wrongToken:
            case Route::notFound:
                break;
        }
        return empty(connection, request, MHD_HTTP_NOT_FOUND);
    }

    MHD_Result queue(MHD_Connection* connection, Request& request, unsigned status,
                     MHD_Response* response) {
        // The library could not make the response; returning MHD_NO drops the connection, and
        // status stays 0.
        if (response == nullptr) return MHD_NO;
        request.status = status;
        (void)MHD_add_response_header(response, "Cache-Control", "no-store");
        (void)MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        (void)MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
        // A body that may still come is not read for another request.
        if (request.body) (void)MHD_add_response_header(response, "Connection", "close");
        const MHD_Result queued = MHD_queue_response(connection, status, response);
        // Gives up this function's reference only. A queued response is kept by the library until
        // it is sent; one that was not queued is freed here, along with its Reader if it has one.
        MHD_destroy_response(response);
        return queued;
    }

    MHD_Result empty(MHD_Connection* connection, Request& request, unsigned status) {
        // A null pointer is fine with a size of 0, as there is nothing to read through it.
        return queue(connection, request, status,
                     MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT));
    }

    MHD_Result sendPage(MHD_Connection* connection, Request& request) {
        // The cast is for the library's signature. With a persistent buffer it neither copies nor
        // frees the text, so the response borrows State::page. The policy below lets the page load
        // media from this same origin and use inline styles, but run no script.
        MHD_Response* response = MHD_create_response_from_buffer(
            page.size(), const_cast<char*>(page.data()), MHD_RESPMEM_PERSISTENT);
        if (response == nullptr) return MHD_NO;
        (void)MHD_add_response_header(response, "Content-Type", "text/html; charset=utf-8");
        (void)MHD_add_response_header(
            response, "Content-Security-Policy",
            "default-src 'none'; media-src 'self'; style-src 'unsafe-inline'");
        // Logged if the answer completes. For HEAD it stays 0, because the headers go out without
        // the page.
        if (!request.head) request.bodyBytes = page.size();
        return queue(connection, request, MHD_HTTP_OK, response);
    }

    // The state of one file response, owned by that response and deleted by its free callback. It
    // holds its own copy of the address and range, so it does not depend on the Request.
    struct Reader {
        State* state;
        std::string address;
        Route route;
        uint64_t offset;
        uint64_t length;
        std::shared_ptr<Transfer> transfer;
    };

    // The library asks for the bytes from position on once every byte
    // before it has gone to the socket: position is what reached the phone.
    static ssize_t read(void* cls, uint64_t position, char* buffer, size_t max) {
        auto* reader = static_cast<Reader*>(cls);
        State& state = *reader->state;
        reader->transfer->sent = std::min(position, reader->length);
        if (position >= reader->length) return MHD_CONTENT_READER_END_OF_STREAM;
        // Never a byte of another file under this one's tag.
        if (state.file.changed()) {
            // Called with mutex free, since end locks it. The acceptor does the stopping, and the
            // error returned here breaks off this answer.
            state.end(Ending::changed);
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        // Bounds the read to the answer's range, not the file's end. An answer of 600000 bytes in
        // full blocks is read at 0, 262144 and 524288, the last time with 75712 left.
        const uint64_t left = reader->length - position;
        const size_t wanted = left < max ? static_cast<size_t>(left) : max;
        // Reads at an explicit place without moving the descriptor's offset, so transfers that
        // share the descriptor do not disturb each other.
        const ssize_t got = ::pread(state.file.descriptor(), buffer, wanted,
                                    static_cast<off_t>(reader->offset + position));
        // The length was promised in the headers, so an early end of the file is as much a failure
        // as a read error.
        if (got <= 0) return MHD_CONTENT_READER_END_WITH_ERROR;
        uint64_t has = 0;
        {
            std::lock_guard lock(state.mutex);
            state.lastRequest = Clock::now();
            // For a download, progress joins the ranges of this address's earlier answers with
            // what this one has sent so far, so a download resumed in pieces does not start again
            // from nothing. position does not include the block just read.
            if (reader->route == Route::download) {
                const auto found = state.delivered.find(reader->address);
                has = found != state.delivered.end()
                          ? found->second.coveredWith(reader->offset, reader->offset + position)
                          : position;
            }
        }
        const uint64_t size = state.file.size();
        if (reader->route == Route::download) {
            state.tell(FetchEvent{reader->address, FetchKind::download, has, size, false});
        } else if (!reader->transfer->announced) {
            // The player's transfer is told once, at its first block, and not as progress.
            reader->transfer->announced = true;
            state.tell(FetchEvent{reader->address, FetchKind::listen, 0, size, false});
        }
        return got;
    }

    static std::string_view headerOf(MHD_Connection* connection, const char* name) {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
        return value != nullptr ? std::string_view(value) : std::string_view();
    }

    MHD_Result sendFile(MHD_Connection* connection, Request& request) {
        // Checked before any header goes out, so the client gets a dropped connection instead of a
        // tag and length that may not hold.
        if (file.changed()) {
            end(Ending::changed);
            return MHD_NO;
        }
        const FileAnswer answer = answerFile(headerOf(connection, MHD_HTTP_HEADER_RANGE),
                                             headerOf(connection, MHD_HTTP_HEADER_IF_RANGE),
                                             headerOf(connection, MHD_HTTP_HEADER_IF_NONE_MATCH),
                                             file.size(), file.etag());
        // These two answers have no body. transfer stays null, so completed counts no bytes and no
        // delivery for them.
        if (answer.status == MHD_HTTP_NOT_MODIFIED ||
            answer.status == MHD_HTTP_RANGE_NOT_SATISFIABLE) {
            MHD_Response* response =
                MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            if (response != nullptr) {
                if (answer.status == MHD_HTTP_NOT_MODIFIED)
                    (void)MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG,
                                                  file.etag().c_str());
                else
                    (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                                                  answer.contentRange.c_str());
            }
            return queue(connection, request, answer.status, response);
        }
        // Kept on the request so that completed can tell which part of the file was sent after the
        // response is gone.
        request.first = answer.first;
        request.length = answer.length;
        request.transfer = std::make_shared<Transfer>();
        auto* reader = new Reader{this,         request.address, request.route,
                                  answer.first, answer.length,   request.transfer};
        MHD_Response* response =
            MHD_create_response_from_callback(answer.length, kBlock, &State::read, reader,
                                              [](void* cls) { delete static_cast<Reader*>(cls); });
        // Without a response there is no free callback, so the reader must be deleted by hand.
        // Once the response exists it owns the reader, and a second delete would be an error.
        if (response == nullptr) {
            delete reader;
            return MHD_NO;
        }
        (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType.c_str());
        // Only the download address asks the browser to save the file; the play address leaves
        // this out so that it can be played in the page.
        if (request.route == Route::download)
            (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                                          disposition.c_str());
        (void)MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
        (void)MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, file.etag().c_str());
        if (answer.status == MHD_HTTP_PARTIAL_CONTENT)
            (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                                          answer.contentRange.c_str());
        return queue(connection, request, answer.status, response);
    }

    // A download's answer ended with [first, end) of the file gone out.
    void delivered_(const std::string& address, uint64_t first, uint64_t end) {
        const uint64_t size = file.size();
        uint64_t has = 0;
        bool done = false;
        {
            std::lock_guard lock(mutex);
            // The entry is made at the address's first download and kept between requests, so
            // ranges fetched over several connections add up. For a file of 100 bytes, [0, 60) and
            // then [60, 100) make it whole.
            Coverage& coverage = delivered.try_emplace(address, size).first->second;
            coverage.add(first, end);
            has = coverage.covered();
            done = coverage.whole();
            // Starts the count again, so that a second full download by the same address is logged
            // and told as one of its own.
            if (done) coverage.clear();
        }
        if (done) writeLog(deliveryLine(address, size));
        tell(FetchEvent{address, FetchKind::download, done ? size : has, size, done});
    }

    // The request line is in: the rest of the request has the request time.
    void requestStarted(MHD_Connection* connection) {
        std::lock_guard lock(mutex);
        if (auto found = connections.find(connection); found != connections.end()) {
            found->second.between = false;
            found->second.reading = true;
            // Can shorten the deadline but not lengthen it, so the time already used before the
            // request line counts against the request.
            found->second.deadline =
                std::min(found->second.deadline, Clock::now() + options.headerTime);
        }
    }

    void completed(MHD_Connection* connection, Request* request, MHD_RequestTerminationCode code) {
        {
            std::lock_guard lock(mutex);
            if (auto found = connections.find(connection); found != connections.end()) {
                // Set up for a connection kept alive: it waits for its next request with a fresh
                // idle time. received marks the bytes seen up to now, and any beyond it tell the
                // acceptor that a new request has begun.
                found->second.reading = true;
                found->second.between = true;
                found->second.playing = false;
                found->second.received = receivedBytes(found->second.fd);
                found->second.deadline = Clock::now() + options.connectionIdle;
            }
        }
        // The library may report an end for which no request was made.
        if (request == nullptr) return;
        if (request->status != 0) {
            const bool ok = code == MHD_REQUEST_TERMINATED_COMPLETED_OK;
            // A finished answer counts its full length, as the reader may not be asked again after
            // its last block. A broken one counts what was sent up to the last read, and a HEAD
            // counts 0 because nothing was read.
            uint64_t bytes = ok ? request->bodyBytes : 0;
            if (request->transfer)
                bytes = ok && !request->head ? request->length : request->transfer->sent.load();
            writeLog(answerLine(request->address, request->what, request->status, bytes));
            // A broken download counts too, with the part that went out, so a later range request
            // can complete it.
            if (request->route == Route::download && request->transfer && !request->head)
                delivered_(request->address, request->first, request->first + bytes);
        }
        delete request;
    }

    void opened(MHD_Connection* connection) {
        const MHD_ConnectionInfo* fd =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        const MHD_ConnectionInfo* from =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        Connection entry;
        // With -1 the socket's byte count reads as 0, so the acceptor sees no early bytes and
        // relies on the deadlines.
        entry.fd = fd != nullptr ? fd->connect_fd : -1;
        entry.address = addressText(from != nullptr ? from->client_addr : nullptr);
        // Runs from the connection's start, and reading is true by default, so a client that
        // connects and sends nothing is cut as well.
        entry.deadline = Clock::now() + options.headerTime;
        std::lock_guard lock(mutex);
        connections[connection] = entry;
    }

    void closed(MHD_Connection* connection) {
        {
            std::lock_guard lock(mutex);
            const auto found = connections.find(connection);
            // Without an entry there is no place to give back; counting it would free one twice.
            if (found == connections.end()) return;
            limits.closed(found->second.address);
            connections.erase(found);
        }
        // Lets the acceptor give the freed place to a waiting connection now instead of at its
        // next tick.
        wake();
    }

    void library(const char* format, va_list arguments) {
        // Longer messages are cut to 511 characters by vsnprintf.
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        std::lock_guard lock(mutex);
        if (libraryLines > kLibraryLines) return;
        writeLog(++libraryLines > kLibraryLines ? libraryLine("further messages left out")
                                                : libraryLine(text));
    }
};

std::string idleEndedText(std::chrono::milliseconds idle) {
    // Rounds up to whole seconds, so that a short time does not read as 0: 1500 ms gives 2
    // seconds. Whole minutes are given as minutes: 120000 ms gives 2 minutes, 90000 ms stays 90
    // seconds.
    const int64_t seconds = (static_cast<int64_t>(idle.count()) + 999) / 1000;
    const std::string span = seconds > 0 && seconds % 60 == 0
                                 ? std::to_string(seconds / 60) + utf8(u8" 分钟")
                                 : std::to_string(seconds) + utf8(u8" 秒");
    return span + utf8(u8"没有手机来下载，已停止发送。");
}

// Sixteen random bytes as base64url text without padding. An empty result means that the system
// gave none, which startServing detects by the length.
std::string newToken() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            // Interrupted by a signal before any byte came: ask again. Shorter reads are continued
            // from got.
            if (errno == EINTR) continue;
            return {};
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string token;
    uint32_t bits = 0;
    int held = 0;
    for (const unsigned char b : bytes) {
        // Old bits drop off the top of the 32, which does no harm: at most 5 are carried over, so
        // no more than 13 are in use.
        bits = (bits << 8) | b;
        held += 8;
        while (held >= 6) {
            held -= 6;
            token += kAlphabet[(bits >> held) & 63];
        }
    }
    // 128 bits make 21 characters of 6 bits with 2 left over. Those are shifted up by 4 to form
    // the 22nd, which gives kTokenLength.
    if (held > 0) token += kAlphabet[(bits << (6 - held)) & 63];
    return token;
}

// Prepares everything the callbacks read, then the listener, the daemon and last the acceptor, so
// that no thread meets a half-filled State. On failure the State is dropped, and its destructor
// closes the descriptors opened so far.
base::Result<std::unique_ptr<Serving>> startServing(SendFile file, ServeOptions options,
                                                    ServeEvents events,
                                                    downloader::DownloadLog* log) {
    sockaddr_in bind{};
    bind.sin_family = AF_INET;
    // A numeric IPv4 address is required. The wildcard is refused, so the serving is reachable on
    // the chosen interface's address only.
    if (::inet_pton(AF_INET, options.address.c_str(), &bind.sin_addr) != 1 ||
        bind.sin_addr.s_addr == htonl(INADDR_ANY))
        return base::fail(utf8(u8"不能在这个地址上发送：") + options.address);
    // options is moved from here on; later code reads state->options.
    auto state = std::make_unique<Serving::State>(std::move(file), std::move(options));
    state->events = std::move(events);
    state->log = log;
    const std::string token = newToken();
    if (token.size() != kTokenLength) return base::fail(u8"系统没有给出随机数");
    state->paths = pathsOf(token, state->file.name());
    state->page = pageOf(state->file, state->options.durationMs);
    state->contentType = contentTypeOf(state->file.name());
    state->disposition = contentDisposition(state->file.name());

    const auto failed = [&](int error) {
        return base::fail(utf8(u8"无法在 ") + state->options.address + utf8(u8" 上开始发送：") +
                          std::strerror(error));
    };
    state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (state->listener < 0) return failed(errno);
    if (::bind(state->listener, reinterpret_cast<sockaddr*>(&bind), sizeof bind) != 0 ||
        ::listen(state->listener, kBacklog) != 0)
        return failed(errno);
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    // The bind left the port at 0, so the system chose one. It has to be asked for before pageUrl
    // can name it.
    if (::getsockname(state->listener, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0)
        return failed(errno);
    state->port = ntohs(bound.sin_port);
    state->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wakeFd < 0) return failed(errno);

    using Self = Serving::State;
    // Called repeatedly for one request: first with its headers, which goes to admit, then for any
    // pieces of body, which are discarded, and at last with no data, which goes to answer. Once
    // answered, further calls do nothing.
    auto access = [](void* cls, MHD_Connection* connection, const char*, const char* method,
                     const char* version, const char*, size_t* uploadSize,
                     void** context) -> MHD_Result {
        auto* self = static_cast<Self*>(cls);
        auto* request = static_cast<Request*>(*context);
        if (request == nullptr) return MHD_NO;
        if (!request->admitted) return self->admit(connection, *request, method, version);
        if (*uploadSize != 0) {
            *uploadSize = 0;  // a body is never wanted: let go of it (within the deadline)
            return MHD_YES;
        }
        if (!request->answered) return self->answer(connection, *request);
        return MHD_YES;
    };
    // Runs when the request line is in, before the headers are parsed. What it returns becomes the
    // request's context, and with it the access handler's Request.
    auto uriLog = [](void* cls, const char* uri, MHD_Connection* connection) -> void* {
        auto* request = new Request;
        request->uri = uri;
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        request->address = addressText(info != nullptr ? info->client_addr : nullptr);
        static_cast<Self*>(cls)->requestStarted(connection);
        return request;
    };
    auto completed = [](void* cls, MHD_Connection* connection, void** context,
                        MHD_RequestTerminationCode code) {
        static_cast<Self*>(cls)->completed(connection, static_cast<Request*>(*context), code);
        *context = nullptr;
    };
    auto notify = [](void* cls, MHD_Connection* connection, void**,
                     MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Self*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            self->opened(connection);
        else
            self->closed(connection);
    };
    // The URL is matched as it came; nothing is decoded.
    auto noUnescape = [](void*, MHD_Connection*, char* text) -> size_t {
        return std::strlen(text);
    };
    // The logger comes first among the options, so that every message of
    // the library's, even about the options after it, goes through it.
    auto logger = [](void* cls, const char* format, va_list arguments) {
        static_cast<Self*>(cls)->library(format, arguments);
    };

    // The daemon's thread takes this thread's signal mask: with SIGPIPE
    // blocked there, a write to a closed socket is an error, not the end.
    sigset_t pipe, previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Stays blocked until the acceptor has started too, as that thread inherits the mask as well.
    // Each way out from here restores the caller's own mask.
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    const unsigned idle = static_cast<unsigned>(state->options.connectionIdle.count());
    // Cleared so that a value after the call comes from the call. If it is still 0, the message is
    // given without a reason.
    errno = 0;
    // The library gets no listening socket, because the acceptor must judge a connection before
    // the library sees it. The inter-thread channel lets a connection added from the acceptor's
    // thread wake the daemon's.
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ERROR_LOG,
        0, nullptr, nullptr, access, state.get(), MHD_OPTION_EXTERNAL_LOGGER, +logger, state.get(),
        MHD_OPTION_CONNECTION_TIMEOUT, idle, MHD_OPTION_CONNECTION_LIMIT,
        state->options.maxConnections + 2, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_URI_LOG_CALLBACK, +uriLog, state.get(), MHD_OPTION_NOTIFY_COMPLETED, +completed,
        state.get(), MHD_OPTION_NOTIFY_CONNECTION, +notify, state.get(),
        MHD_OPTION_UNESCAPE_CALLBACK, +noUnescape, state.get(), MHD_OPTION_SIGPIPE_HANDLED_BY_APP,
        1, MHD_OPTION_END);
    const int startError = errno;
    if (daemon == nullptr) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (startError != 0) return failed(startError);
        return base::fail(utf8(u8"无法在 ") + state->options.address + utf8(u8" 上开始发送"));
    }
    // Set before the acceptor starts: hand closes a connection when it finds no daemon.
    state->daemon = daemon;
    state->running = true;
    state->writeLog("send serving " + state->file.name() + " on " + state->options.address);
    Self* self = state.get();
    if (!state->acceptor.start("quorvel-accept", [self](std::stop_token) { self->accepting(); })) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        // The daemon's callbacks hold a plain pointer to State, so it has to end before the return
        // destroys that.
        state->stopDaemon();
        return base::fail(u8"无法开始发送：系统没有可用的线程");
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return std::unique_ptr<Serving>(new Serving(std::move(state)));
}

Serving::Serving(std::unique_ptr<State> state) : state_(std::move(state)) {}

Serving::~Serving() { stop(); }

// Can be called again, or after the serving ended by itself: each step checks what is left to do.
// The acceptor is joined first, so that nobody accepts, hands over or closes the listener while
// the rest is taken down.
void Serving::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake();
    state_->acceptor.join();
    // Read after the join, when finish can no longer change it. It is false if the serving ended
    // by itself, whose own line is already in the log.
    const bool wasRunning = state_->running;
    state_->stopDaemon();
    {
        std::lock_guard lock(state_->mutex);
        // With the acceptor gone nobody else will close these. The queue is cleared so that
        // State's destructor does not close them again.
        for (const Waiting& held : state_->waiting) ::close(held.fd);
        state_->waiting.clear();
    }
    if (state_->listener >= 0) {
        ::close(state_->listener);
        state_->listener = -1;
    }
    if (wasRunning) state_->writeLog("send serving ended");
}

bool Serving::running() const { return state_->running; }

uint16_t Serving::port() const { return state_->port; }

// Uses the port the system assigned, and ends in the page's slash, which routeOf needs for an
// exact match.
std::string Serving::pageUrl() const {
    return "http://" + state_->options.address + ":" + std::to_string(state_->port) +
           state_->paths.page;
}

std::string Serving::filePath() const { return state_->paths.download; }

std::string Serving::playPath() const { return state_->paths.play; }

}  // namespace sending
