// The bounds of one call of the regex object, and the meter that charges the
// call's work against them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace regexp {

struct RegExpBudget {
    // Engine steps: a step of a PCRE2 search (an item tried, a character
    // passed over, a character of a group that a backreference compares) or
    // a character that an RE2 search reads up to the match it finds. The
    // slowest kind takes 3 ns on a quiet current machine (1.3 s for the
    // budget) and up to 7 ns on a loaded one (under 3 s).
    std::uint64_t work = 400'000'000;
    std::size_t resultBytes = 256u << 20;
    // What the steps do not see ends the call all the same, far above it.
    std::chrono::milliseconds wallClock{10'000};
};

// The work of one call of the object, counted in engine steps so that the
// same call always gets the same answer, with the wall clock as a guard far
// above it for what the steps do not see.
class WorkMeter {
public:
    WorkMeter(std::uint64_t steps, std::chrono::milliseconds wallClock)
        : limit_(steps), guard_(std::chrono::steady_clock::now() + wallClock) {}

    // False once the call has spent its steps or overrun its guard.
    bool spend(std::uint64_t steps) {
        used_ += steps;
        if (used_ > limit_) return false;
        // The clock is read now and then: a step is far quicker than it.
        if (steps >= 4096 || ++sinceClock_ == 4096) {
            sinceClock_ = 0;
            if (std::chrono::steady_clock::now() > guard_) overran_ = true;
        }
        return !overran_;
    }
    [[nodiscard]] bool spent() const { return used_ > limit_ || overran_; }
    [[nodiscard]] std::uint64_t used() const { return used_; }

private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
    std::chrono::steady_clock::time_point guard_;
    unsigned sinceClock_ = 0;
    bool overran_ = false;
};

}  // namespace regexp
