#include "send/lan_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace sending {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Bridges and links that container and virtual-machine managers make: a
// phone is never behind them.
bool virtualBridge(std::string_view name) {
    for (const std::string_view prefix :
         {"docker", "br-", "virbr", "veth", "lxc", "cni", "podman", "flannel", "vnet"})
        if (startsWith(name, prefix)) return true;
    return false;
}

std::optional<uint32_t> hex(std::string_view text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<unsigned> decimal(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

bool offered(const NetworkInterface& interface) {
    if ((interface.flags & IFF_UP) == 0 || (interface.flags & IFF_RUNNING) == 0) return false;
    if ((interface.flags & IFF_LOOPBACK) != 0) return false;
    if (virtualBridge(interface.name)) return false;
    in_addr address{};
    if (::inet_pton(AF_INET, interface.address.c_str(), &address) != 1) return false;
    const uint32_t host = ntohl(address.s_addr);
    if (host == 0) return false;
    if ((host >> 24) == 127) return false;                   // loopback
    if ((host >> 16) == ((169u << 8) | 254u)) return false;  // link-local
    if ((host >> 28) >= 14) return false;                    // multicast and reserved
    return true;
}

AddressChoice chooseAddress(const std::vector<NetworkInterface>& interfaces,
                            const std::vector<Route>& routes) {
    std::vector<LanAddress> candidates;
    for (const auto& interface : interfaces)
        if (offered(interface)) candidates.push_back({interface.name, interface.address});
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const LanAddress& a, const LanAddress& b) { return a.interface < b.interface; });
    AddressChoice choice;
    if (candidates.empty()) return choice;

    const Route* best = nullptr;
    for (const auto& route : routes) {
        if (route.destination != 0 || route.mask != 0 || (route.flags & RTF_UP) == 0) continue;
        const bool reachable =
            std::any_of(candidates.begin(), candidates.end(),
                        [&](const LanAddress& c) { return c.interface == route.interface; });
        if (reachable && (best == nullptr || route.metric < best->metric)) best = &route;
    }
    auto chosen = candidates.begin();
    if (best != nullptr)
        chosen = std::find_if(candidates.begin(), candidates.end(),
                              [&](const LanAddress& c) { return c.interface == best->interface; });
    choice.chosen = *chosen;
    candidates.erase(chosen);
    choice.others = std::move(candidates);
    return choice;
}

std::vector<Route> parseRoutes(std::string_view text) {
    std::vector<Route> routes;
    bool header = true;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (header) {  // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
            header = false;
            continue;
        }
        std::vector<std::string_view> fields;
        size_t at = 0;
        while (at < line.size() && fields.size() < 8) {
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
            const size_t from = at;
            while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
            if (at > from) fields.push_back(line.substr(from, at - from));
        }
        if (fields.size() < 8) continue;
        const auto destination = hex(fields[1]);
        const auto flags = hex(fields[3]);
        const auto metric = decimal(fields[6]);
        const auto mask = hex(fields[7]);
        if (!destination || !flags || !metric || !mask) continue;
        routes.push_back({std::string(fields[0]), *destination, *mask, *flags, *metric});
    }
    return routes;
}

AddressChoice lanAddresses() {
    std::vector<NetworkInterface> interfaces;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr,
                        text, sizeof text);
            interfaces.push_back({entry->ifa_name, text, entry->ifa_flags});
        }
        ::freeifaddrs(list);
    }
    std::ifstream file("/proc/net/route");
    std::stringstream text;
    text << file.rdbuf();
    return chooseAddress(interfaces, parseRoutes(text.str()));
}

}  // namespace sending
