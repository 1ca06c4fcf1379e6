// A plain HTTP GET: HTTP/1.0, "Accept: */*" and the user agent, no cache, the
// whole body whatever the status code; what was read when the transfer ends
// early; no bytes when nothing could be read.
#pragma once

#include "curl_support/curl_support.h"
#include "platform/text.h"

#include <chrono>
#include <cstddef>
#include <functional>

namespace platform {

struct HttpLimits {
    curl_support::TransferLimits transfer;
    // The whole request, however steadily its bytes come.
    std::chrono::seconds totalTime{60};
    std::size_t maxBodyBytes = 32u << 20;
};

inline constexpr const char* kHttpUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// The limits that every later httpGet uses; tests shorten them.
void setHttpLimits(const HttpLimits& limits);
[[nodiscard]] HttpLimits httpLimits();

// What a fetch gave.
struct HttpResponse {
    // The body, or what was read of it; empty when nothing could be read.
    Bytes body;
    // The site answered, but with a body over the size limit, more than the
    // program takes: a failed fetch, whose body is empty.
    bool tooLarge = false;
};

// Fetches the URL (its bytes are sent as they stand). Redirects are followed a
// few times, to HTTP and HTTPS only. A transfer gives up when it stalls or
// runs past its total time, with what it has read; a body over the size limit
// counts as a failed fetch.
[[nodiscard]] HttpResponse httpGet(const Text& url);
[[nodiscard]] HttpResponse httpGet(const Text& url, const HttpLimits& limits);

// Asked while the transfer runs, at least every kHttpCancelCheck: once it
// answers true the transfer stops where it is and the fetch gives no bytes.
using HttpCancelled = std::function<bool()>;
inline constexpr std::chrono::milliseconds kHttpCancelCheck{25};
[[nodiscard]] HttpResponse httpGet(const Text& url, const HttpLimits& limits,
                                   const HttpCancelled& cancelled);

}  // namespace platform
