#include "send/network_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace sending {
namespace {

using Clock = std::chrono::steady_clock;

int subscribe() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads what is waiting; true when anything (or an overrun, which lost some
// notices) was there.
bool drain(int fd) {
    bool any = false;
    alignas(nlmsghdr) char buffer[16384];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        return any;
    }
}

int millisecondsUntil(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() < 0 ? 0 : int(left.count());
}

}  // namespace

bool sameChoice(const AddressChoice& a, const AddressChoice& b) {
    return a.chosen == b.chosen && a.others == b.others;
}

NetworkWatch::NetworkWatch(Changed changed, std::chrono::milliseconds quiet, Gather gather)
    : changed_(std::move(changed)), gather_(std::move(gather)), quiet_(quiet) {
    socket_ = subscribe();
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!thread_.start("quorvel-netwatch", [this](std::stop_token stop) { run(stop); }))
        // No thread: the addresses as they are, once, on this one; not followed.
        changed_(gather_());
}

NetworkWatch::~NetworkWatch() {
    thread_.join();
    if (socket_ >= 0) ::close(socket_);
    if (wake_ >= 0) ::close(wake_);
}

void NetworkWatch::run(std::stop_token stop) {
    const std::stop_callback wakeUp(stop, [this] {
        const uint64_t one = 1;
        if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    });
    AddressChoice last = gather_();
    changed_(last);
    // Without a wake-up, the stop is seen within a poll's slice.
    const int slice = wake_ >= 0 ? -1 : 100;
    const std::chrono::milliseconds fallback(1000);
    while (!stop.stop_requested()) {
        pollfd watched[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (socket_ >= 0) {
            const int ready = ::poll(watched, 2, slice);
            if (ready < 0 && errno != EINTR) return;
            if (stop.stop_requested()) return;
            if (ready <= 0 || !drain(socket_)) continue;
            // A burst: gathered once it has been quiet, or at most 4 quiet times in.
            const auto latest = Clock::now() + 4 * quiet_;
            while (!stop.stop_requested()) {
                const auto end = std::min(latest, Clock::now() + quiet_);
                const int more = ::poll(watched, 2, millisecondsUntil(end));
                if (more < 0 && errno != EINTR) return;
                if (stop.stop_requested()) return;
                if (more == 0 || !drain(socket_) || Clock::now() >= latest) break;
            }
        } else {
            const auto end = Clock::now() + fallback;
            while (!stop.stop_requested() && Clock::now() < end)
                (void)::poll(watched + 1, wake_ >= 0 ? 1 : 0,
                             wake_ >= 0 ? millisecondsUntil(end) : std::min(slice, 1000));
            if (stop.stop_requested()) return;
        }
        // A stop asked for while the burst was read ends the loops above
        // without a return: nothing is gathered nor given after it.
        if (stop.stop_requested()) return;
        AddressChoice now = gather_();
        if (sameChoice(now, last)) continue;
        last = std::move(now);
        changed_(last);
    }
}

}  // namespace sending
