// How many connections a task may have open at once: as many as the engine
// allows at first, fewer each time a server refuses a further one, and one
// once the server shows that it serves no ranges.
#pragma once

#include <algorithm>
#include <cstddef>

namespace engine {

class ConnectionLimit {
public:
    explicit ConnectionLimit(int most = 1) : limit_(std::max(1, most)) {}

    [[nodiscard]] bool hasRoom(size_t open) const { return open < static_cast<size_t>(limit_); }
    [[nodiscard]] bool allowsSeveral() const { return limit_ > 1; }
    [[nodiscard]] int value() const { return limit_; }
    // A server refused a further connection: one fewer from now on, never none.
    void lower() { limit_ = std::max(1, limit_ - 1); }
    void toOne() { limit_ = 1; }

private:
    int limit_;
};

}  // namespace engine
