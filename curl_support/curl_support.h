// One way to use libcurl, shared by the HTTP GET of the platform and the
// download engine: owning handles, the global initialisation, and the options
// that bound every transfer. Header-only, so that the engine needs nothing
// but libcurl.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace curl_support {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiCleanup {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Multi = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

inline void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Appends a header line to a list.
inline void appendHeader(HeaderList& list, const char* line) {
    list.reset(curl_slist_append(list.release(), line));
}

// The bounds of one transfer.
struct TransferLimits {
    std::chrono::seconds connectTimeout{10};
    // A transfer that moves fewer than stallBytesPerSecond for stallTime is
    // abandoned, so that a hung server gives its caller up in bounded time.
    std::chrono::seconds stallTime{20};
    long stallBytesPerSecond = 16;
    long maxRedirects = 5;
};

// The options every transfer of ours takes: the protocols it may use and
// follow, the redirect count, the connect and stall limits, no signals.
inline void applyTransferOptions(CURL* handle, const TransferLimits& limits,
                                 const char* protocols) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTime.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace curl_support
