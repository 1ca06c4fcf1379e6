/*
 * Checks the waits between tries as a table of cases, and that new bytes set the count of tries
 * back to zero.
 */
#include "engine/retries.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(RetryPolicy, WaitsDoubleTheServersWaitCountsAndTheTriesRunOut) {
    // Three tries, 100 ms first, 5 s at most: attempt 2 waits 100 * 2 * 2 = 400 ms, and a server's
    // 60 s is cut to 5000.
    const engine::RetryPolicy policy{3, 100ms, 5s};
    struct Case {
        int attempt;
        std::chrono::seconds retryAfter;
        std::optional<std::chrono::milliseconds> wait;
    } const cases[] = {
        {0, 0s, 100ms},  {1, 0s, 200ms},   {2, 0s, 400ms}, {3, 0s, std::nullopt},
        {0, 2s, 2000ms}, {0, 60s, 5000ms}, {2, 0s, 400ms}, {5, 1s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy.waitAfter(c.attempt, c.retryAfter), c.wait)
            << c.attempt << " " << c.retryAfter.count();
}

TEST(RetryPolicy, NewBytesStartTheCountAfresh) {
    EXPECT_EQ(engine::attemptsSoFar(4, true), 0);
    EXPECT_EQ(engine::attemptsSoFar(4, false), 4);
}

}  // namespace
