#include "platform/http.h"

#include <mutex>

namespace platform {
namespace {

std::mutex limitsMutex;
HttpLimits currentLimits;

struct Body {
    Bytes bytes;
    std::size_t limit;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    if (body->bytes.size() + n > body->limit) return 0;  // aborts the transfer
    body->bytes.append(data, n);
    return n;
}

// Stops a transfer in full flow between two of its reads.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& cancelled = *static_cast<const HttpCancelled*>(user);
    return cancelled && cancelled() ? 1 : 0;
}

// Runs the transfer on a multi handle that wakes at least every
// kHttpCancelCheck, so that a cancel is seen also while the server sends
// nothing (libcurl's own progress calls then come about once a second).
CURLcode perform(CURL* easy, const HttpCancelled& cancelled) {
    curl_support::Multi multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_FAILED_INIT;
    for (int running = 1;;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (running == 0) {
            int queued = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            break;
        }
        if (cancelled && cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const auto wait = static_cast<int>(kHttpCancelCheck.count());
        if (curl_multi_poll(multi.get(), nullptr, 0, wait, nullptr) != CURLM_OK) break;
    }
    (void)curl_multi_remove_handle(multi.get(), easy);
    return result;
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

HttpResponse httpGet(const Text& url) { return httpGet(url, httpLimits()); }

HttpResponse httpGet(const Text& url, const HttpLimits& limits) { return httpGet(url, limits, {}); }

HttpResponse httpGet(const Text& url, const HttpLimits& limits, const HttpCancelled& cancelled) {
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
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &cancelled);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = perform(h, cancelled);
    // A transfer that ends early gives what was read; a body over the limit
    // counts as a failed fetch, and so does a cancelled one.
    if (result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED) return {{}, true};
    if (result == CURLE_ABORTED_BY_CALLBACK) return {};
    return {std::move(body.bytes), false};
}

}  // namespace platform
