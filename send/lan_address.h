// Which local address a phone can reach: the address of the interface that
// the default route goes out of, and the others a user may choose instead.
// Loopback, link-local addresses and container or virtual-machine bridges
// are never offered. IPv4 only: a phone's camera app takes such an address
// as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sending {

struct NetworkInterface {
    std::string name;
    std::string address;  // dotted IPv4
    unsigned flags = 0;   // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, ...
};

struct Route {
    std::string interface;
    uint32_t destination = 0;  // in network order, as the kernel lists it
    uint32_t mask = 0;
    unsigned flags = 0;  // RTF_UP, ...
    unsigned metric = 0;
    friend bool operator==(const Route&, const Route&) = default;
};

struct LanAddress {
    std::string interface;
    std::string address;
    friend bool operator==(const LanAddress&, const LanAddress&) = default;
};

struct AddressChoice {
    std::optional<LanAddress> chosen;  // none: no local network
    std::vector<LanAddress> others;
};

// Whether a phone could reach the interface's address.
[[nodiscard]] bool offered(const NetworkInterface& interface);

// The default route's (lowest metric first) offered address, else the first
// offered one; the rest, by interface name, as others.
[[nodiscard]] AddressChoice chooseAddress(const std::vector<NetworkInterface>& interfaces,
                                          const std::vector<Route>& routes);

// The routes of /proc/net/route's text; lines that do not parse are skipped.
[[nodiscard]] std::vector<Route> parseRoutes(std::string_view text);

// The system's interfaces (getifaddrs) and routes (/proc/net/route), chosen from.
[[nodiscard]] AddressChoice lanAddresses();

}  // namespace sending
