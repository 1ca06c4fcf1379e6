#include "send/serving.h"

#include "log/download_log.h"
#include "send/byte_range.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace sending {
namespace {

using Clock = std::chrono::steady_clock;

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

constexpr size_t kTokenLength = 22;          // 16 bytes in unpadded base64url
constexpr size_t kConnectionMemory = 32768;  // MHD's own bound on a connection's buffers
constexpr size_t kBlock = 256 * 1024;

// Whether two secrets of the same length are equal, looking at every byte.
bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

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

std::string sizeText(uint64_t bytes) {
    char text[32];
    if (bytes >= 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    return text;
}

std::string durationText(int64_t ms) {
    if (ms < 0) return {};
    const int64_t seconds = (ms + 500) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::string pageOf(const SendFile& file, const std::string& fileHref, int64_t durationMs) {
    const std::string name = htmlEscaped(file.name());
    const std::string duration = durationText(durationMs);
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + name + "</title>\n<style>\n";
    page += "body{font-family:sans-serif;margin:0;padding:24px;background:#f4f6f8;color:#222}\n";
    page +=
        "h1{font-size:1.3em;word-break:break-all}p{color:#555}audio{width:100%;margin:16px 0}\n";
    page += "a.download{display:block;text-align:center;padding:18px;font-size:1.3em;";
    page += "background:#1a73e8;color:#fff;border-radius:12px;text-decoration:none}\n";
    page += "</style></head><body>\n<h1>" + name + "</h1>\n<p>";
    if (!duration.empty()) page += utf8(u8"时长 ") + duration + utf8(u8" · ");
    page += utf8(u8"大小 ") + sizeText(file.size()) + "</p>\n";
    page += "<audio controls preload=\"metadata\" src=\"" + fileHref + "\"></audio>\n";
    page += "<a class=\"download\" href=\"" + fileHref + "\" download>";
    page += utf8(u8"下载铃声") + "</a>\n<p>";
    page += utf8(u8"Android：下载后在 设置 → 声音 中选为铃声。");
    page += "</p>\n<p>";
    page +=
        utf8(u8"iPhone：.m4r 铃声要通过 库乐队（GarageBand）的 共享 → 电话铃声，或通过电脑导入。");
    page += "</p>\n</body></html>\n";
    return page;
}

// What a request asked for, as the log names it.
enum class PathClass { page, file, wrongToken, notFound, tooLarge };

const char* className(PathClass kind) {
    switch (kind) {
        case PathClass::page:
            return "page";
        case PathClass::file:
            return "file";
        case PathClass::wrongToken:
            return "wrong-token";
        case PathClass::tooLarge:
            return "too-large";
        case PathClass::notFound:
            break;
    }
    return "not-found";
}

struct Transfer {
    std::atomic<uint64_t> sent{0};
};

struct Request {
    std::string uri;  // as it came, undecoded
    std::string address;
    bool admitted = false;
    bool answered = false;
    bool head = false;
    bool known = false;
    PathClass kind = PathClass::notFound;
    unsigned status = 0;
    bool whole = false;
    uint64_t bodyBytes = 0;  // the page's, for GET
    std::shared_ptr<Transfer> transfer;
};

struct Connection {
    int fd = -1;
    Clock::time_point deadline;
    bool awaitingHeaders = true;
    bool cut = false;
};

}  // namespace

struct Serving::State {
    SendFile file;
    ServeOptions options;
    ServeEvents events;
    downloader::DownloadLog* log = nullptr;
    std::string token;
    std::string pagePath;
    std::string filePath;
    std::string page;
    std::string contentType;
    std::string disposition;
    uint16_t port = 0;

    std::mutex daemonMutex;
    MHD_Daemon* daemon = nullptr;
    std::atomic<bool> running{false};

    std::mutex mutex;  // everything below
    std::condition_variable wake;
    bool stopping = false;
    std::map<MHD_Connection*, Connection> connections;
    std::map<std::string, std::deque<Clock::time_point>> recent;
    std::map<std::string, unsigned> wrongTokens;
    std::set<std::string> refused;
    Clock::time_point lastRequest = Clock::now();
    std::thread monitor;

    explicit State(SendFile sending) : file(std::move(sending)) {}

    void writeLog(const std::string& line) {
        if (log != nullptr) log->write(line);
    }

    void stopDaemon() {
        std::lock_guard lock(daemonMutex);
        if (daemon != nullptr) {
            MHD_stop_daemon(daemon);
            daemon = nullptr;
        }
        running = false;
    }

    // The monitor cuts connections past their header deadline (shutting
    // their socket down; the daemon then closes them) and ends an idle
    // serving.
    void watch() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            wake.wait_for(lock, std::chrono::milliseconds(50));
            if (stopping) break;
            const auto now = Clock::now();
            for (auto& [connection, state] : connections) {
                if (state.awaitingHeaders && !state.cut && now >= state.deadline) {
                    (void)::shutdown(state.fd, SHUT_RDWR);
                    state.cut = true;
                }
            }
            if (now - lastRequest >= options.servingIdle) {
                stopping = true;
                lock.unlock();
                stopDaemon();
                writeLog("send serving ended: idle");
                if (events.idleEnded) events.idleEnded();
                return;
            }
        }
    }

    // The first call for a request, once its headers are in: refuses a
    // client over its limits. A request that is not GET or HEAD is answered
    // at once (and its body left unread, the connection closed after).
    MHD_Result admit(MHD_Connection* connection, Request& request, const char* method,
                     const char* version) {
        request.admitted = true;
        const auto now = Clock::now();
        {
            std::lock_guard lock(mutex);
            if (auto found = connections.find(connection); found != connections.end())
                found->second.awaitingHeaders = false;
            if (refused.count(request.address) != 0) return MHD_NO;
            auto& times = recent[request.address];
            while (!times.empty() && now - times.front() >= std::chrono::minutes(1))
                times.pop_front();
            if (times.size() >= options.requestsPerMinute) {
                request.status = 0;
                return MHD_NO;
            }
            times.push_back(now);
            lastRequest = now;
        }
        const std::string_view methodName = method;
        request.head = methodName == MHD_HTTP_METHOD_HEAD;
        request.known = methodName == MHD_HTTP_METHOD_GET || request.head;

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
            request.kind = PathClass::tooLarge;
            request.answered = true;
            return empty(connection, request, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE);
        }
        if (!request.known) return answer(connection, request);
        return MHD_YES;
    }

    // Once the whole request is in.
    MHD_Result answer(MHD_Connection* connection, Request& request) {
        request.answered = true;
        const bool known = request.known;
        if (known && request.uri == pagePath) {
            request.kind = PathClass::page;
            return sendPage(connection, request);
        }
        if (known && request.uri == filePath) {
            request.kind = PathClass::file;
            return sendFile(connection, request);
        }
        // A first segment of a token's length that is not the token is a guess.
        const std::string_view uri = request.uri;
        const size_t end = uri.find('/', 1);
        const std::string_view segment =
            uri.size() > 1 ? uri.substr(1, end == std::string_view::npos ? end : end - 1)
                           : std::string_view();
        if (segment.size() == kTokenLength && !sameSecret(segment, token)) {
            request.kind = PathClass::wrongToken;
            std::lock_guard lock(mutex);
            if (++wrongTokens[request.address] >= options.wrongTokenLimit) {
                refused.insert(request.address);
                writeLog("send " + request.address + " refused: too many wrong tokens");
            }
        }
        return empty(connection, request, MHD_HTTP_NOT_FOUND);
    }

    MHD_Result queue(MHD_Connection* connection, Request& request, unsigned status,
                     MHD_Response* response) {
        if (response == nullptr) return MHD_NO;
        request.status = status;
        (void)MHD_add_response_header(response, "Cache-Control", "no-store");
        (void)MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        (void)MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
        const MHD_Result queued = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return queued;
    }

    MHD_Result empty(MHD_Connection* connection, Request& request, unsigned status) {
        return queue(connection, request, status,
                     MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT));
    }

    MHD_Result sendPage(MHD_Connection* connection, Request& request) {
        MHD_Response* response = MHD_create_response_from_buffer(
            page.size(), const_cast<char*>(page.data()), MHD_RESPMEM_PERSISTENT);
        if (response == nullptr) return MHD_NO;
        (void)MHD_add_response_header(response, "Content-Type", "text/html; charset=utf-8");
        (void)MHD_add_response_header(
            response, "Content-Security-Policy",
            "default-src 'none'; media-src 'self'; style-src 'unsafe-inline'");
        if (!request.head) request.bodyBytes = page.size();
        return queue(connection, request, MHD_HTTP_OK, response);
    }

    struct Reader {
        State* state;
        std::string address;
        uint64_t offset;
        uint64_t length;
        bool whole;
        std::shared_ptr<Transfer> transfer;
    };

    static ssize_t read(void* cls, uint64_t position, char* buffer, size_t max) {
        auto* reader = static_cast<Reader*>(cls);
        if (position >= reader->length) return MHD_CONTENT_READER_END_OF_STREAM;
        const uint64_t left = reader->length - position;
        const size_t wanted = left < max ? static_cast<size_t>(left) : max;
        const ssize_t got = ::pread(reader->state->file.descriptor(), buffer, wanted,
                                    static_cast<off_t>(reader->offset + position));
        if (got <= 0) return MHD_CONTENT_READER_END_WITH_ERROR;
        reader->transfer->sent = position + static_cast<uint64_t>(got);
        {
            std::lock_guard lock(reader->state->mutex);
            reader->state->lastRequest = Clock::now();
        }
        if (reader->state->events.fetch)
            reader->state->events.fetch(FetchEvent{reader->address, position + uint64_t(got),
                                                   reader->length, reader->whole, false});
        return got;
    }

    static std::string_view headerOf(MHD_Connection* connection, const char* name) {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
        return value != nullptr ? std::string_view(value) : std::string_view();
    }

    MHD_Result sendFile(MHD_Connection* connection, Request& request) {
        const uint64_t size = file.size();
        if (headerOf(connection, MHD_HTTP_HEADER_IF_NONE_MATCH) == file.etag()) {
            MHD_Response* response =
                MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            if (response != nullptr)
                (void)MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, file.etag().c_str());
            return queue(connection, request, MHD_HTTP_NOT_MODIFIED, response);
        }
        RangeAnswer range = answerRange(headerOf(connection, MHD_HTTP_HEADER_RANGE), size);
        const std::string_view ifRange = headerOf(connection, MHD_HTTP_HEADER_IF_RANGE);
        if (!ifRange.empty() && ifRange != file.etag()) range = RangeAnswer{};
        if (range.kind == RangeKind::unsatisfiable) {
            MHD_Response* response =
                MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            if (response != nullptr) {
                const std::string content = "bytes */" + std::to_string(size);
                (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                                              content.c_str());
            }
            return queue(connection, request, MHD_HTTP_RANGE_NOT_SATISFIABLE, response);
        }
        const bool part = range.kind == RangeKind::part;
        const uint64_t first = part ? range.first : 0;
        const uint64_t length = part ? range.last - range.first + 1 : size;
        request.whole = first == 0 && length == size;
        request.transfer = std::make_shared<Transfer>();
        auto* reader =
            new Reader{this, request.address, first, length, request.whole, request.transfer};
        MHD_Response* response =
            MHD_create_response_from_callback(length, kBlock, &State::read, reader,
                                              [](void* cls) { delete static_cast<Reader*>(cls); });
        if (response == nullptr) {
            delete reader;
            return MHD_NO;
        }
        (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType.c_str());
        (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                                      disposition.c_str());
        (void)MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
        (void)MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, file.etag().c_str());
        if (part) {
            const std::string content = "bytes " + std::to_string(range.first) + "-" +
                                        std::to_string(range.last) + "/" + std::to_string(size);
            (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, content.c_str());
        }
        return queue(connection, request, part ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK, response);
    }

    void completed(MHD_Connection* connection, Request* request, MHD_RequestTerminationCode code) {
        {
            std::lock_guard lock(mutex);
            if (auto found = connections.find(connection); found != connections.end()) {
                found->second.awaitingHeaders = true;
                found->second.deadline = Clock::now() + options.connectionIdle;
            }
        }
        if (request == nullptr) return;
        if (request->status != 0) {
            const uint64_t bytes =
                request->transfer ? request->transfer->sent.load() : request->bodyBytes;
            writeLog("send " + request->address + " " + className(request->kind) + " " +
                     std::to_string(request->status) + " " + std::to_string(bytes));
            if (request->kind == PathClass::file && request->whole && !request->head &&
                code == MHD_REQUEST_TERMINATED_COMPLETED_OK && bytes == file.size() && events.fetch)
                events.fetch(FetchEvent{request->address, bytes, bytes, true, true});
        }
        delete request;
    }
};

std::string newToken() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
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
        bits = (bits << 8) | b;
        held += 8;
        while (held >= 6) {
            held -= 6;
            token += kAlphabet[(bits >> held) & 63];
        }
    }
    if (held > 0) token += kAlphabet[(bits << (6 - held)) & 63];
    return token;
}

Started startServing(SendFile file, ServeOptions options, ServeEvents events,
                     downloader::DownloadLog* log) {
    sockaddr_in bind{};
    bind.sin_family = AF_INET;
    if (::inet_pton(AF_INET, options.address.c_str(), &bind.sin_addr) != 1 ||
        bind.sin_addr.s_addr == htonl(INADDR_ANY))
        return {nullptr, utf8(u8"不能在这个地址上发送：") + options.address};
    auto state = std::make_unique<Serving::State>(std::move(file));
    state->options = std::move(options);
    state->events = std::move(events);
    state->log = log;
    state->token = newToken();
    if (state->token.size() != kTokenLength) return {nullptr, utf8(u8"系统没有给出随机数")};
    state->pagePath = "/" + state->token + "/";
    const std::string encodedName = percentEncoded(state->file.name());
    state->filePath = state->pagePath + encodedName;
    state->page = pageOf(state->file, encodedName, state->options.durationMs);
    state->contentType = contentTypeOf(state->file.name());
    state->disposition = contentDisposition(state->file.name());

    using Self = Serving::State;
    auto policy = [](void* cls, const sockaddr* address, socklen_t) -> MHD_Result {
        auto* self = static_cast<Self*>(cls);
        std::lock_guard lock(self->mutex);
        if (self->refused.count(addressText(address)) != 0) return MHD_NO;
        return self->connections.size() < self->options.maxConnections ? MHD_YES : MHD_NO;
    };
    auto access = [](void* cls, MHD_Connection* connection, const char*, const char* method,
                     const char* version, const char*, size_t* uploadSize,
                     void** context) -> MHD_Result {
        auto* self = static_cast<Self*>(cls);
        auto* request = static_cast<Request*>(*context);
        if (request == nullptr) return MHD_NO;
        if (!request->admitted) return self->admit(connection, *request, method, version);
        if (*uploadSize != 0) {
            *uploadSize = 0;  // a body is never wanted: let go of it
            return MHD_YES;
        }
        if (!request->answered) return self->answer(connection, *request);
        return MHD_YES;
    };
    auto uriLog = [](void*, const char* uri, MHD_Connection* connection) -> void* {
        auto* request = new Request;
        request->uri = uri;
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        request->address = addressText(info != nullptr ? info->client_addr : nullptr);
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
        std::lock_guard lock(self->mutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            Connection entry;
            entry.fd = info != nullptr ? info->connect_fd : -1;
            entry.deadline = Clock::now() + self->options.headerTime;
            self->connections[connection] = entry;
        } else {
            self->connections.erase(connection);
        }
    };
    // The URL is matched as it came; nothing is decoded.
    auto noUnescape = [](void*, MHD_Connection*, char* text) -> size_t {
        return std::strlen(text);
    };

    // The daemon's thread takes this thread's signal mask: with SIGPIPE
    // blocked there, a write to a closed socket is an error, not the end.
    sigset_t pipe, previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    const unsigned idle = static_cast<unsigned>(state->options.connectionIdle.count());
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC, 0, policy, state.get(), access, state.get(),
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&bind), MHD_OPTION_CONNECTION_TIMEOUT,
        idle, MHD_OPTION_CONNECTION_LIMIT, state->options.maxConnections * 2,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_URI_LOG_CALLBACK, +uriLog,
        state.get(), MHD_OPTION_NOTIFY_COMPLETED, +completed, state.get(),
        MHD_OPTION_NOTIFY_CONNECTION, +notify, state.get(), MHD_OPTION_UNESCAPE_CALLBACK,
        +noUnescape, state.get(), MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, MHD_OPTION_END);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (daemon == nullptr)
        return {nullptr, utf8(u8"无法在 ") + state->options.address + utf8(u8" 上开始发送")};
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    state->port = info != nullptr ? info->port : 0;
    state->daemon = daemon;
    state->running = true;
    state->writeLog("send serving " + state->file.name() + " on " + state->options.address);
    Self* self = state.get();
    try {
        state->monitor = std::thread([self] { self->watch(); });
    } catch (const std::system_error&) {
        state->stopDaemon();
        return {nullptr, utf8(u8"无法开始发送")};
    }
    return {std::unique_ptr<Serving>(new Serving(std::move(state))), {}};
}

Serving::Serving(std::unique_ptr<State> state) : state_(std::move(state)) {}

Serving::~Serving() { stop(); }

void Serving::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (state_->monitor.joinable()) state_->monitor.join();
    const bool wasRunning = state_->running;
    state_->stopDaemon();
    if (wasRunning) state_->writeLog("send serving ended");
}

bool Serving::running() const { return state_->running; }

uint16_t Serving::port() const { return state_->port; }

std::string Serving::pageUrl() const {
    return "http://" + state_->options.address + ":" + std::to_string(state_->port) +
           state_->pagePath;
}

std::string Serving::filePath() const { return state_->filePath; }

}  // namespace sending
