/*
 * Runs one piece of work at a time on a std::jthread, which names itself first and then calls the
 * work with its stop token. Starting, move-assigning and destroying all go through the same join,
 * which asks for the stop before it blocks.
 */
#include "base/worker.h"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace base {

Worker& Worker::operator=(Worker&& other) noexcept {
    if (this != &other) {
        join();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Worker::~Worker() { join(); }

bool Worker::start(std::string name, std::function<void(std::stop_token)> work) {
    join();
    try {
        thread_ =
            std::jthread([name = std::move(name), work = std::move(work)](std::stop_token stop) {
                nameThisThread(name);
                work(stop);
            });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Worker::requestStop() noexcept { thread_.request_stop(); }

void Worker::join() noexcept {
    // std::jthread::join would throw on an empty or already joined thread, and noexcept would turn
    // that into termination.
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void nameThisThread(const std::string& name) noexcept {
    // The kernel takes at most 15 bytes and a terminating NUL.
    const std::string cut = name.substr(0, 15);
    (void)pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace base
