#include "browser/ringtones/duration_reader.h"

#include <chrono>
#include <utility>

namespace ringtones {

DurationReader::DurationReader(std::function<void()> ready, Probe probe)
    : ready_(std::move(ready)), probe_(std::move(probe)) {
    // Without a thread, the durations stay unread and the list shows them so.
    (void)thread_.start("quorvel-durations", [this](std::stop_token) { run(); });
}

DurationReader::~DurationReader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void DurationReader::request(std::vector<FileKey> keys) {
    {
        std::lock_guard lock(mutex_);
        queue_.assign(std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    }
    wake_.notify_all();
}

std::vector<std::pair<FileKey, AudioProbe>> DurationReader::take() {
    std::lock_guard lock(mutex_);
    waiting_.clear();
    return std::exchange(read_, {});
}

void DurationReader::run() {
    using Clock = std::chrono::steady_clock;
    // Durations go out in batches: at once for the first, then at most
    // every 100 ms, and whenever the queue runs dry.
    Clock::time_point lastReady{};
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        FileKey key = std::move(queue_.front());
        queue_.pop_front();
        if (waiting_.contains(key)) continue;
        lock.unlock();
        const AudioProbe probe = probe_(key.path);
        lock.lock();
        if (stopping_) return;
        waiting_[key] = probe;
        read_.emplace_back(std::move(key), probe);
        const Clock::time_point now = Clock::now();
        if (queue_.empty() || now - lastReady >= std::chrono::milliseconds(100)) {
            lastReady = now;
            lock.unlock();
            ready_();
            lock.lock();
        }
    }
}

}  // namespace ringtones
