// A queue of at most a fixed number of items between threads, for work that
// arrives in bursts: a push that finds it full is refused at once (the caller
// counts or drops it), or, where nothing may be dropped, waits for room; a
// pop waits until an item comes, the queue is closed or its stop token is
// asked to stop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace base {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

    // False when the queue is full or closed; the item is not taken then.
    [[nodiscard]] bool push(T item) {
        {
            std::lock_guard hold(lock_);
            if (closed_ || items_.size() >= capacity_) return false;
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
        return true;
    }

    // Waits for room, so that a producer keeps the pace of its consumer;
    // false once the queue is closed, and the item is not taken then.
    [[nodiscard]] bool pushWaiting(T item) {
        {
            std::unique_lock hold(lock_);
            room_.wait(hold, [this] { return closed_ || items_.size() < capacity_; });
            if (closed_) return false;
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
        return true;
    }

    // The oldest item; empty once the queue is closed and drained, or when
    // `stop` is asked to stop while the queue is empty.
    [[nodiscard]] std::optional<T> pop(std::stop_token stop = {}) {
        std::unique_lock hold(lock_);
        ready_.wait(hold, stop, [this] { return closed_ || !items_.empty(); });
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        room_.notify_one();
        return item;
    }

    // Everything waiting, without waiting for more.
    [[nodiscard]] std::deque<T> takeAll() {
        std::lock_guard hold(lock_);
        room_.notify_all();
        return std::exchange(items_, {});
    }

    // Refuses further pushes; pops drain what is left, then come back empty.
    void close() {
        {
            std::lock_guard hold(lock_);
            closed_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
    }

    [[nodiscard]] size_t size() const {
        std::lock_guard hold(lock_);
        return items_.size();
    }

private:
    const size_t capacity_;
    mutable std::mutex lock_;
    std::condition_variable_any ready_;  // an item came, or the queue closed
    std::condition_variable_any room_;   // an item went, or the queue closed
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace base
