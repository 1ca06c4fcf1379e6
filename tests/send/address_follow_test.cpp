/*
 * Runs followStep over a table of address changes. Each row gives the address served, the address
 * asked for by name and the addresses present, and expects a step. An empty string means that
 * nothing is served or no name was given; the expected step carries an address only with serveOn.
 */
#include "send/address_follow.h"

#include <gtest/gtest.h>

namespace sending {
namespace {

TEST(FollowStep, KeepsMovesStopsOrStartsAsTheAddressesChange) {
    using Action = FollowStep::Action;
    const AddressChoice none;
    const AddressChoice wifi{LanAddress{"wlp2s0", "192.168.1.23"}, {}};
    const AddressChoice wifiAndWired{LanAddress{"wlp2s0", "192.168.1.23"},
                                     {{"enp3s0", "10.0.0.5"}}};
    const AddressChoice wired{LanAddress{"enp3s0", "10.0.0.5"}, {}};
    struct Case {
        const char* what;
        std::string served;
        std::string named;
        AddressChoice now;
        FollowStep expected;
    };
    const Case cases[] = {
        {"nothing served, no network", "", "", none, {Action::keep, ""}},
        {"a network comes", "", "", wifi, {Action::serveOn, "192.168.1.23"}},
        {"served, still there", "192.168.1.23", "", wifiAndWired, {Action::keep, ""}},
        {"served on the other, still there", "10.0.0.5", "", wifiAndWired, {Action::keep, ""}},
        {"served, gone, another chosen", "192.168.1.23", "", wired, {Action::serveOn, "10.0.0.5"}},
        {"served, gone, nothing left", "192.168.1.23", "", none, {Action::stop, ""}},
        {"a named address, not there yet", "", "10.0.0.5", wifi, {Action::keep, ""}},
        {"a named address comes", "", "10.0.0.5", wifiAndWired, {Action::serveOn, "10.0.0.5"}},
        {"a named address goes, another stays", "10.0.0.5", "10.0.0.5", wifi, {Action::stop, ""}},
        {"a named address, still there", "10.0.0.5", "10.0.0.5", wired, {Action::keep, ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(followStep(c.served, c.named, c.now), c.expected) << c.what;
}

}  // namespace
}  // namespace sending
