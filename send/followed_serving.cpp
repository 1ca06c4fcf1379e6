/*
 * Keeps one serving at a time and replaces it as the addresses change. The watch's callback only
 * stores the newest addresses under the mutex; poll() takes them out, asks followStep, and stops
 * or starts servings in the caller's thread. start() comes first, since it creates the watch that
 * feeds poll(). file_ is never given away, only duplicated, so another serving can be started
 * later.
 */
#include "send/followed_serving.h"

#include "send/address_follow.h"

namespace sending {

FollowedServing::FollowedServing(SendFile file, ServeOptions options, ServeEvents events,
                                 downloader::DownloadLog* log, std::string named)
    : file_(std::move(file)),
      options_(std::move(options)),
      events_(std::move(events)),
      log_(log),
      named_(std::move(named)),
      stoppedAt_(std::chrono::steady_clock::now()) {}

FollowedServing::~FollowedServing() { stop(); }

base::Status<> FollowedServing::serveOn(const std::string& address) {
    // The old serving is stopped and released before the new one starts, so the two never run side
    // by side.
    if (serving_) serving_->stop();
    serving_.reset();
    served_ = address;
    std::optional<SendFile> copy = file_.duplicate();
    if (!copy) return base::fail(u8"无法再次读取这个文件");
    ServeOptions options = options_;
    options.address = address;
    auto started = startServing(std::move(*copy), options, events_, log_);
    if (!started) {
        stoppedAt_ = std::chrono::steady_clock::now();
        return started.error();
    }
    serving_ = std::move(started).value();
    return base::done();
}

base::Status<> FollowedServing::start(const std::string& address) {
    // On failure no watch is made, and poll() then has nothing to apply.
    if (base::Status<> served = serveOn(address); !served) return served;
    // Watched once serving: a change from here on is seen (the first value
    // is the addresses as they are, which keeps the serving).
    watch_ = std::make_unique<NetworkWatch>([this](const AddressChoice& choice) {
        std::lock_guard lock(mutex_);
        latest_ = choice;
    });
    return base::done();
}

FollowedServing::Change FollowedServing::poll() {
    std::optional<AddressChoice> now;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the slot, so each value is applied once, and of several since the last
        // poll only the newest counts. The lock ends here, so the callback need not wait while a
        // serving starts.
        now.swap(latest_);
    }
    if (!now) return {};
    const FollowStep step = followStep(served_, named_, *now);
    switch (step.action) {
        case FollowStep::Action::keep:
            return {};
        case FollowStep::Action::stop: {
            // Copied before served_ is cleared, for the caller's message.
            const std::string gone = served_;
            if (serving_) serving_->stop();
            serving_.reset();
            // Empty means waiting: followStep then answers keep or serveOn, not a second stop.
            served_.clear();
            // stoppedFor() counts from here.
            stoppedAt_ = std::chrono::steady_clock::now();
            return {Change::What::stopped, gone};
        }
        case FollowStep::Action::serveOn:
            break;
    }
    if (base::Status<> served = serveOn(step.address); !served)
        return {Change::What::failed, served.message()};
    return {Change::What::started, serving_->pageUrl()};
}

std::chrono::steady_clock::duration FollowedServing::stoppedFor() const {
    if (serving()) return {};
    return std::chrono::steady_clock::now() - stoppedAt_;
}

void FollowedServing::stop() {
    watch_.reset();
    if (serving_) serving_->stop();
}

}  // namespace sending
