// A route's answer that waits until the test lets it go, or for 3 s at most:
// a slow server whose client can be seen to give up before it answers.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace testsupport {

class HeldAnswer {
public:
    explicit HeldAnswer(std::string body = "late") : body_(std::move(body)) {}

    // The route's handler: waits, then answers the body.
    void hold(httplib::Response& response) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(3), [this] { return letGo_; });
        answered_ = true;
        response.set_content(body_, "text/html");
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            letGo_ = true;
        }
        changed_.notify_all();
    }
    [[nodiscard]] bool hasAnswered() {
        std::lock_guard lock(mutex_);
        return answered_;
    }

private:
    std::string body_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool letGo_ = false;
    bool answered_ = false;
};

}  // namespace testsupport
