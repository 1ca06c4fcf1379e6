// Following the local addresses as they change: an rtnetlink socket
// subscribed to the links, the IPv4 addresses and the IPv4 routes, read on a
// thread of its own. After each burst of the kernel's notices (once they
// have been quiet for a moment) the addresses are gathered again and, when
// the choice differs from the last one given, handed on. The thread stops
// and is joined when the watch is destroyed; nothing of it outlives it.
#pragma once

#include "base/worker.h"
#include "send/lan_address.h"

#include <chrono>
#include <functional>

namespace sending {

// Whether two choices name the same addresses on the same interfaces.
[[nodiscard]] bool sameChoice(const AddressChoice& a, const AddressChoice& b);

class NetworkWatch {
public:
    using Changed = std::function<void(const AddressChoice&)>;
    using Gather = std::function<AddressChoice()>;

    // changed is called on the watch's thread: first with the addresses as
    // they are, then after each change. quiet is how long the notices must
    // pause before the addresses are gathered (a burst is gathered at the
    // latest 4 quiet times after it began). Where the kernel's notices cannot
    // be had, the addresses are gathered every second instead; where no
    // thread can be had, once, on the caller's, and not followed.
    explicit NetworkWatch(Changed changed,
                          std::chrono::milliseconds quiet = std::chrono::milliseconds(100),
                          Gather gather = lanAddresses);
    ~NetworkWatch();
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;

    // Whether the kernel's notices are followed (false: gathered every second).
    [[nodiscard]] bool notified() const { return socket_ >= 0; }

private:
    void run(std::stop_token stop);

    Changed changed_;
    Gather gather_;
    std::chrono::milliseconds quiet_;
    int socket_ = -1;  // subscribed before the first gathering, so no change falls between
    int wake_ = -1;    // an eventfd that stopping writes to
    base::Worker thread_;
};

}  // namespace sending
