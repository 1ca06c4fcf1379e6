#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex limitsMutex;
HttpLimits currentLimits;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
    ByteSet bytes;
    std::size_t limit;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    if (body->bytes.size() + n > body->limit) return 0;  // aborts the transfer
    body->bytes.append(data, n);
    return n;
}

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

void setHttpLimits(const HttpLimits& limits) {
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

HttpLimits httpLimits() {
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

ByteSet httpGet(const Text& url) {
    initialiseCurlOnce();
    const HttpLimits limits = httpLimits();
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl) return {};
    std::unique_ptr<curl_slist, ListCleanup> headers(curl_slist_append(nullptr, "Accept: */*"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));

    Body body{{}, limits.maxBodyBytes};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, kHttpUserAgent);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTime.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(h) != CURLE_OK) return {};
    return std::move(body.bytes);
}

}  // namespace platform
