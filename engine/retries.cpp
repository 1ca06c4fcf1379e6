/*
 * Computes the doubling wait between attempts: by default 1 s after attempt 0, 16 s after attempt
 * 4, and none after attempt 5.
 */
#include "engine/retries.h"

#include <algorithm>

namespace engine {

std::optional<std::chrono::milliseconds> RetryPolicy::waitAfter(
    int attempt, std::chrono::seconds retryAfter) const {
    if (attempt >= retries) return std::nullopt;
    std::chrono::milliseconds wait = firstWait * (1LL << std::min(attempt, 30));
    if (retryAfter.count() > 0)
        wait = std::max<std::chrono::milliseconds>(wait, std::min(retryAfter, maxRetryAfter));
    return wait;
}

}  // namespace engine
