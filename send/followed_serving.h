// A serving that follows the local addresses, for a caller that polls it
// from its own thread (quorvel-send's main loop): the network watch's values
// wait in a slot until poll() takes the latest, and the serving is kept,
// stopped, or started anew (under a new token) as followStep says.
#pragma once

#include "base/error.h"
#include "send/network_watch.h"
#include "send/send_file.h"
#include "send/serving.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sending {

class FollowedServing {
public:
    // named: the address the user asked for, empty for the default route's.
    // Each serving gets a duplicate of file and a copy of events.
    FollowedServing(SendFile file, ServeOptions options, ServeEvents events,
                    downloader::DownloadLog* log, std::string named);
    ~FollowedServing();

    // The first serving, on that address; or why nothing serves.
    [[nodiscard]] base::Status<> start(const std::string& address);

    struct Change {
        enum class What {
            none,
            stopped,  // text: the address that went away
            started,  // text: the new page's URL
            failed,   // text: why the new serving did not start
        };
        What what = What::none;
        std::string text;
    };
    // Applies the latest addresses the watch gave, if any came since.
    [[nodiscard]] Change poll();

    [[nodiscard]] bool serving() const { return serving_ && serving_->running(); }
    [[nodiscard]] std::string pageUrl() const { return serving_ ? serving_->pageUrl() : ""; }
    // How long nothing has been served for (zero while serving).
    [[nodiscard]] std::chrono::steady_clock::duration stoppedFor() const;
    void stop();

private:
    [[nodiscard]] base::Status<> serveOn(const std::string& address);

    SendFile file_;
    ServeOptions options_;
    ServeEvents events_;
    downloader::DownloadLog* log_;
    std::string named_;
    std::string served_;
    std::unique_ptr<Serving> serving_;
    std::chrono::steady_clock::time_point stoppedAt_;
    std::mutex mutex_;
    std::optional<AddressChoice> latest_;  // under mutex_
    std::unique_ptr<NetworkWatch> watch_;
};

}  // namespace sending
