/*
 * Starts real threads through the worker and checks when they end. The thread bodies report
 * through locals captured by reference, and the checks read those only after the worker's scope
 * has closed or join() has returned. The bodies run until their stop token fires, so a stop that
 * never came would hang the test.
 */
#include "base/worker.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

TEST(Worker, RunsItsWorkNamedAndIsJoinedWhenItsOwnerEnds) {
    std::atomic<bool> ended = false;
    std::string name;
    {
        base::Worker worker;
        ASSERT_TRUE(worker.start("quorvel-a-long-worker-name", [&](std::stop_token stop) {
            char buffer[32] = {};
            (void)pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
            // Runs until its owner asks it to stop.
            std::mutex lock;
            std::condition_variable_any wake;
            std::unique_lock hold(lock);
            wake.wait(hold, stop, [] { return false; });
            ended = true;
        }));
        EXPECT_TRUE(worker.started());
    }
    // The owner's end asked the thread to stop and waited for it.
    EXPECT_TRUE(ended);
    // Linux keeps 15 bytes of a thread's name and a NUL, so the longer name arrives cut.
    EXPECT_EQ(name, "quorvel-a-long-");
}

TEST(Worker, ASecondStartEndsTheFirstThreadBeforeTheNext) {
    base::Worker worker;
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
    auto work = [&](std::stop_token stop) {
        const int now = ++running;
        int seen = most.load();
        // A failed exchange reloads seen, so most only rises; two overlapping threads would leave
        // it at 2.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        while (!stop.stop_requested()) std::this_thread::yield();
        --running;
    };
    ASSERT_TRUE(worker.start("first", work));
    ASSERT_TRUE(worker.start("second", work));
    worker.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(running.load(), 0);
    EXPECT_FALSE(worker.started());
}

}  // namespace
