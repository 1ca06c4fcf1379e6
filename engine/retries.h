// When a share that failed is asked for again: after a wait that starts at
// the first and doubles with each attempt, or the server's Retry-After up to
// a bound, and not at all once the share has had its tries. An attempt that
// brought the task new bytes starts the count afresh.
#pragma once

#include <chrono>
#include <optional>

namespace engine {

struct RetryPolicy {
    int retries = 5;
    std::chrono::milliseconds firstWait{1000};
    std::chrono::seconds maxRetryAfter{30};

    // The wait before the share's next attempt, after attempt (0 the first)
    // failed; none once it has had its tries.
    [[nodiscard]] std::optional<std::chrono::milliseconds> waitAfter(
        int attempt, std::chrono::seconds retryAfter) const;
};

// The attempt a share's next ask counts as: 0 again when the one that ended
// brought bytes the task never had before, so that retries give up only on a
// share that stops moving. One that fetches the same first bytes again and
// again (a server without ranges that cuts) still runs out of them.
[[nodiscard]] inline int attemptsSoFar(int attempt, bool broughtNewBytes) {
    return broughtNewBytes ? 0 : attempt;
}

}  // namespace engine
