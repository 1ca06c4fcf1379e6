/*
 * Checks the queue on one thread for order, refusal and closing, then with a worker taking items
 * while the test thread pushes. The vectors of taken items have no lock: the worker alone writes
 * them, and the test reads them only after join. Deadlines bound the polling loops.
 */
#include "base/bounded_queue.h"

#include "base/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

TEST(BoundedQueue, RefusesWhatDoesNotFitAndGivesTheRestInOrder) {
    base::BoundedQueue<std::string> queue(2);
    EXPECT_TRUE(queue.push("a"));
    EXPECT_TRUE(queue.push("b"));
    EXPECT_FALSE(queue.push("c"));
    EXPECT_EQ(queue.pop(), "a");
    // The pop freed one of the two places, so "d" fits behind "b".
    EXPECT_TRUE(queue.push("d"));
    EXPECT_EQ(queue.takeAll(), (std::deque<std::string>{"b", "d"}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(BoundedQueue, ClosingDrainsThenEndsTheWait) {
    base::BoundedQueue<int> queue(8);
    ASSERT_TRUE(queue.push(1));
    queue.close();
    EXPECT_FALSE(queue.push(2));
    // Closing keeps the items already in; nullopt comes only once they are gone, and that ends a
    // consumer's loop.
    EXPECT_EQ(queue.pop(), 1);
    EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(BoundedQueue, AWorkerTakesABurstAndEndsWhenAskedToStop) {
    base::BoundedQueue<int> queue(64);
    std::vector<int> taken;
    base::Worker worker;
    ASSERT_TRUE(worker.start("taker", [&](std::stop_token stop) {
        while (std::optional<int> item = queue.pop(stop)) taken.push_back(*item);
    }));
    // The capacity equals the burst, so no push is refused even if the worker has not run yet.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(queue.push(i));
    // Stop only once the burst has been taken; then the empty wait ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queue.size() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The queue is never closed here, so the worker's last pop can end only through the stop
    // token, which join has to trigger.
    worker.join();
    ASSERT_EQ(taken.size(), 64u);
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], static_cast<int>(i));
}

TEST(BoundedQueue, AWaitingPushKeepsThePaceOfItsConsumerAndEndsWhenClosed) {
    base::BoundedQueue<int> queue(2);
    std::vector<int> taken;
    base::Worker consumer;
    ASSERT_TRUE(consumer.start("consumer", [&](std::stop_token) {
        while (std::optional<int> item = queue.pop()) taken.push_back(*item);
    }));
    // Ten through a queue of two: each push waits for room, none is refused.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(queue.pushWaiting(i));
    // Must come before join: this consumer's pop takes no stop token, so only closing ends its
    // loop.
    queue.close();
    consumer.join();
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // A push waiting on a full queue is let go, refused, when it closes.
    base::BoundedQueue<int> full(1);
    ASSERT_TRUE(full.push(1));
    base::Worker closer;
    ASSERT_TRUE(closer.start("closer", [&](std::stop_token) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (full.size() != 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        full.close();
    }));
    EXPECT_FALSE(full.pushWaiting(2));
    closer.join();
    // The refused 2 left nothing behind.
    EXPECT_EQ(full.takeAll(), (std::deque<int>{1}));
}

}  // namespace
