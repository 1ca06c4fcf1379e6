/*
 * Decides whether a client address may connect, must wait or is refused, from counts the caller
 * keeps up to date. Each opened needs its closed, or the address's share stays taken. A refused
 * address is turned away by both connection and request.
 */
#include "send/limits.h"

namespace sending {

Decision Limits::connection(const std::string& address, size_t waiting, size_t waitingFrom) const {
    if (refused(address)) return {Verdict::refuse, "too many wrong tokens"};
    if (mayOpen(address)) return {Verdict::admit, {}};
    if (waiting >= options_.maxWaiting || waitingFrom >= options_.maxWaitingPerAddress)
        return {Verdict::refuse, "too many connections waiting"};
    // mayOpen has failed by now, so if the address's own share is not full, the total is.
    if (openFrom(address) >= options_.perAddress)
        return {Verdict::wait, "its share of connections is open"};
    return {Verdict::wait, "every connection is open"};
}

bool Limits::mayOpen(const std::string& address) const {
    return open_ < options_.maxConnections && openFrom(address) < options_.perAddress;
}

void Limits::opened(const std::string& address) {
    ++open_;
    ++openFrom_[address];
}

void Limits::closed(const std::string& address) {
    const auto found = openFrom_.find(address);
    if (found == openFrom_.end()) return;
    if (open_ > 0) --open_;
    // Erased at zero, so the map holds just the addresses with something open.
    if (--found->second == 0) openFrom_.erase(found);
}

unsigned Limits::openFrom(const std::string& address) const {
    const auto found = openFrom_.find(address);
    return found != openFrom_.end() ? found->second : 0;
}

Decision Limits::request(const std::string& address, Clock::time_point now) {
    if (refused(address)) return {Verdict::refuse, "too many wrong tokens"};
    auto& times = recent_[address];
    while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) times.pop_front();
    if (times.size() >= options_.requestsPerMinute)
        return {Verdict::refuse, "too many requests a minute"};
    // Only admitted requests are recorded, so refused ones do not lengthen the wait: 64 admitted
    // at second 0 make room again at second 60.
    times.push_back(now);
    return {Verdict::admit, {}};
}

bool Limits::wrongToken(const std::string& address) {
    if (refused(address)) return false;
    // With a limit of 10, nine guesses return false and the tenth true; later ones stop at the
    // check above.
    if (++wrongTokens_[address] < options_.wrongTokenLimit) return false;
    refused_.insert(address);
    return true;
}

bool Limits::refused(const std::string& address) const { return refused_.count(address) != 0; }

}  // namespace sending
