// What a serving does when the local addresses change: kept while its
// address is still there; when it went away, moved to the address now chosen
// or stopped until one comes; started once an address comes. A serving on an
// address the user named waits for that one address.
#pragma once

#include "send/lan_address.h"

#include <string>

namespace sending {

struct FollowStep {
    enum class Action {
        keep,     // as it is (serving on its address, or waiting)
        stop,     // the served address went away and there is none to move to
        serveOn,  // (again) on address, under a new token
    };
    Action action = Action::keep;
    std::string address;  // for serveOn
    friend bool operator==(const FollowStep&, const FollowStep&) = default;
};

// served: the address served on, empty when none is; named: the address the
// user asked for, empty for the default route's.
[[nodiscard]] FollowStep followStep(const std::string& served, const std::string& named,
                                    const AddressChoice& now);

// Whether the choice holds the address, chosen or among the others.
[[nodiscard]] bool holds(const AddressChoice& choice, const std::string& address);

}  // namespace sending
