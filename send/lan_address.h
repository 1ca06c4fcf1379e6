// Which local address a phone can reach: the address of the interface that
// the default route goes out of, and the others a user may choose instead.
// What an interface is comes from the kernel (its link type and kind), never
// from its name: loopback and link-local addresses are never offered, nor a
// bridge or virtual link (a container's or virtual machine's) that carries no
// default route; an interface a default route goes out of always is. IPv4
// only: a phone's camera app takes such an address as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sending {

// What the kernel says an interface is.
enum class LinkKind {
    device,       // a network card, Wi-Fi, a modem, or a VLAN or bond over them
    loopback,     // the link type of loopback
    bridge,       // a software bridge (a container's or virtual machine's, or a LAN's)
    virtualLink,  // veth, tun, dummy, tunnels and other links with no device under them
};

struct NetworkInterface {
    std::string name;
    std::string address;  // dotted IPv4
    unsigned flags = 0;   // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, ...
    LinkKind kind = LinkKind::device;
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

// The kind of a link of that ARPHRD_ type and rtnetlink kind (IFLA_INFO_KIND,
// empty for a link with none, as a network card's).
[[nodiscard]] LinkKind linkKindOf(unsigned type, std::string_view kind);

// Whether a phone could reach the interface's address; withDefaultRoute
// when a default route that is up goes out of it.
[[nodiscard]] bool offered(const NetworkInterface& interface, bool withDefaultRoute);

// The default route's (lowest metric first) offered address, else the first
// offered one; the rest, by interface name, as others.
[[nodiscard]] AddressChoice chooseAddress(const std::vector<NetworkInterface>& interfaces,
                                          const std::vector<Route>& routes);

// The routes of /proc/net/route's text; lines that do not parse are skipped.
[[nodiscard]] std::vector<Route> parseRoutes(std::string_view text);

// The link kinds, by interface name, of rtnetlink's RTM_NEWLINK messages in
// the bytes (a dump's answer); messages that do not parse are skipped.
[[nodiscard]] std::vector<std::pair<std::string, LinkKind>> parseLinks(std::string_view bytes);

// The system's interfaces (getifaddrs, their kinds by rtnetlink) and routes
// (/proc/net/route) in this process's network namespace, chosen from.
[[nodiscard]] AddressChoice lanAddresses();

}  // namespace sending
