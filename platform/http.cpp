#include "platform/http.h"

#include <mutex>

namespace platform {
namespace {

std::mutex limitsMutex;
HttpLimits currentLimits;
thread_local bool bodyWasTooLarge = false;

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

}  // namespace

void setHttpLimits(const HttpLimits& limits) {
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

HttpLimits httpLimits() {
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

ByteSet httpGet(const Text& url) { return httpGet(url, httpLimits()); }

bool lastBodyWasTooLarge() { return bodyWasTooLarge; }

ByteSet httpGet(const Text& url, const HttpLimits& limits) {
    bodyWasTooLarge = false;
    curl_support::initialiseOnce();
    curl_support::Easy curl(curl_easy_init());
    if (!curl) return {};
    curl_support::HeaderList headers;
    curl_support::appendHeader(headers, "Accept: */*");

    Body body{{}, limits.maxBodyBytes};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    // Nothing from a local cache, nothing to one: no cookies, no stored
    // answers; the request carries Accept and the user agent only.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, kHttpUserAgent);
    curl_support::applyTransferOptions(h, limits.transfer, "http,https");
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(limits.totalTime.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(h);
    // A transfer that ends early gives what was read; a body over the limit
    // counts as a failed fetch.
    if (result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED) {
        bodyWasTooLarge = true;
        return {};
    }
    return std::move(body.bytes);
}

}  // namespace platform
