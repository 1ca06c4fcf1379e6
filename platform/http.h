// A plain HTTP GET: HTTP/1.0, "Accept: */*", no cache, the whole body whatever
// the status code, no bytes on failure.
#pragma once

#include "platform/text.h"

#include <chrono>
#include <cstddef>

namespace platform {

struct HttpLimits {
    std::chrono::seconds connectTimeout{10};
    // A transfer that moves fewer than stallBytesPerSecond for stallTime is
    // abandoned, so a hung site gives up its caller in bounded time.
    std::chrono::seconds stallTime{20};
    long stallBytesPerSecond = 16;
    std::size_t maxBodyBytes = 32u << 20;
    long maxRedirects = 5;
};

inline constexpr const char* kHttpUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// The limits that every later httpGet uses; tests shorten them.
void setHttpLimits(const HttpLimits& limits);
[[nodiscard]] HttpLimits httpLimits();

// Fetches the URL (its bytes are sent as they stand). Redirects are followed a
// few times, to HTTP and HTTPS only. A body over the size limit counts as a
// failed fetch.
[[nodiscard]] ByteSet httpGet(const Text& url);

}  // namespace platform
