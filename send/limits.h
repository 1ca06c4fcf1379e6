// What the serving lets one client address have: open connections (a share
// of its own, so that one address cannot keep every phone out; the ones
// over it wait for one of its own to close), requests a minute, and wrong
// tokens (after the limit the address is refused until the serving ends).
// Bookkeeping only, without a lock: the serving holds its own around it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace sending {

struct LimitOptions {
    unsigned maxConnections = 8;      // open at once, from every address
    unsigned perAddress = 2;          // open at once from one address
    unsigned maxWaiting = 32;         // accepted and waiting for their turn, from every address
    unsigned requestsPerMinute = 64;  // from one address
    unsigned wrongTokenLimit = 10;
    unsigned maxWaitingPerAddress =
        8;  // waiting from one address, so that one cannot fill the room
};

enum class Verdict { admit, wait, refuse };

struct Decision {
    Verdict verdict = Verdict::admit;
    std::string_view reason;  // for wait and refuse, as the log says it
    friend bool operator==(const Decision&, const Decision&) = default;
};

class Limits {
public:
    using Clock = std::chrono::steady_clock;

    explicit Limits(LimitOptions options) : options_(options) {}

    // A connection accepted from address, with waiting connections held
    // already, waitingFrom of them from that address.
    [[nodiscard]] Decision connection(const std::string& address, size_t waiting,
                                      size_t waitingFrom) const;
    // Whether a connection waiting from address may open now.
    [[nodiscard]] bool mayOpen(const std::string& address) const;
    void opened(const std::string& address);
    void closed(const std::string& address);

    // A request from address at now: admitted, or refused for its address or its rate.
    [[nodiscard]] Decision request(const std::string& address, Clock::time_point now);
    // A guessed token from address; true when this guess was the last one allowed.
    bool wrongToken(const std::string& address);
    [[nodiscard]] bool refused(const std::string& address) const;

    [[nodiscard]] unsigned openFrom(const std::string& address) const;
    [[nodiscard]] unsigned open() const { return open_; }

private:
    LimitOptions options_;
    unsigned open_ = 0;
    std::map<std::string, unsigned> openFrom_;
    std::map<std::string, std::deque<Clock::time_point>> recent_;
    std::map<std::string, unsigned> wrongTokens_;
    std::set<std::string> refused_;
};

}  // namespace sending
