/*
 * Decides by comparing address strings, keeping no state: an address still present stays, then the
 * named one counts, then the chosen one.
 */
#include "send/address_follow.h"

#include <algorithm>

namespace sending {

bool holds(const AddressChoice& choice, const std::string& address) {
    if (choice.chosen && choice.chosen->address == address) return true;
    return std::any_of(choice.others.begin(), choice.others.end(),
                       [&](const LanAddress& other) { return other.address == address; });
}

FollowStep followStep(const std::string& served, const std::string& named,
                      const AddressChoice& now) {
    using Action = FollowStep::Action;
    // Tested first, so a serving does not move merely because another address became the chosen
    // one.
    if (!served.empty() && holds(now, served)) return {Action::keep, {}};
    if (!named.empty()) {
        // A named address never falls back to the chosen one.
        if (holds(now, named)) return {Action::serveOn, named};
        return {served.empty() ? Action::keep : Action::stop, {}};
    }
    if (now.chosen) return {Action::serveOn, now.chosen->address};
    return {served.empty() ? Action::keep : Action::stop, {}};
}

}  // namespace sending
