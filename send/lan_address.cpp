/*
 * Finds the IPv4 addresses a phone on the same network could open and picks one of them.
 * lanAddresses gathers three sources: link kinds from an rtnetlink dump, addresses from getifaddrs
 * and the text of /proc/net/route. parseLinks and parseRoutes turn those bytes and that text into
 * values, offered drops the addresses of no use, and chooseAddress ranks what is left by the
 * default routes. Parsing and choosing ask nothing of the system, so they can be run on prepared
 * input. A source that fails leaves its list empty, and the choice goes on with the rest.
 */
#include "send/lan_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace sending {
namespace {

// NLMSG_OK, whose length check compares the header's unsigned length with
// the signed bytes left: the same checks without mixing the two.
bool messageFits(const nlmsghdr* header, int left) {
    // left is tested first, so the header is read only when all of it is there, and the cast to
    // unsigned sees no negative. NLMSG_NEXT subtracts the padded length: a last message of 17
    // bytes with 17 left takes 20 and leaves -3, which ends the walk here. A length below the
    // header's own size is turned down, as a length of zero would never move on.
    return left >= static_cast<int>(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr) &&
           header->nlmsg_len <= static_cast<unsigned>(left);
}

bool carriesDefaultRoute(const std::string& interface, const std::vector<Route>& routes) {
    return std::any_of(routes.begin(), routes.end(), [&](const Route& route) {
        return route.destination == 0 && route.mask == 0 && (route.flags & RTF_UP) != 0 &&
               route.interface == interface;
    });
}

// The kinds of the links of this network namespace, by name: rtnetlink's
// dump of them (sysfs shows the namespace it was mounted in, not ours).
std::map<std::string, LinkKind> linkKinds() {
    std::map<std::string, LinkKind> kinds;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return kinds;
    const timeval limit{1, 0};  // the kernel answers at once; never wait on it longer
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct {
        nlmsghdr header;
        ifinfomsg link;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.link.ifi_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        ::close(fd);
        return kinds;
    }
    // A dump may come in several datagrams, joined here and parsed once at the end. The loop ends
    // at the message that closes the dump, at an error or when the receive times out; what arrived
    // by then is still parsed. The cap of 1000 rounds, which interrupted calls use up too, bounds
    // an answer that does not end.
    std::string answer;
    alignas(nlmsghdr) char buffer[32768];
    for (int part = 0; part < 1000; ++part) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, size_t(n));
        bool done = false;
        const auto* header = reinterpret_cast<const nlmsghdr*>(buffer);
        for (int left = int(n); messageFits(header, left); header = NLMSG_NEXT(header, left))
            done = done || header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR;
        if (done) break;
    }
    ::close(fd);
    for (auto& [name, kind] : parseLinks(answer)) kinds[name] = kind;
    return kinds;
}

std::optional<uint32_t> hex(std::string_view text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text has to be one number: from_chars stops at the first character it cannot use,
    // so end must be the text's end. "1F" gives 31, while "1Fx", "0x1F" and a value over 32 bits
    // give none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<unsigned> decimal(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The same rule as in hex, in base ten; a minus sign fails too, as from_chars takes none for
    // an unsigned type.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

LinkKind linkKindOf(unsigned type, std::string_view kind) {
    // The type settles loopback before the kind is looked at: with an empty kind such a link would
    // pass for a device on the next line.
    if (type == ARPHRD_LOOPBACK) return LinkKind::loopback;
    if (kind.empty()) return LinkKind::device;
    if (kind == "bridge") return LinkKind::bridge;
    // Links over a network card that stay on its network.
    for (const std::string_view onADevice : {"vlan", "bond", "team"})
        if (kind == onADevice) return LinkKind::device;
    return LinkKind::virtualLink;
}

std::vector<std::pair<std::string, LinkKind>> parseLinks(std::string_view bytes) {
    std::vector<std::pair<std::string, LinkKind>> links;
    // Copied to aligned memory: the macros read the headers in place.
    std::vector<nlmsghdr> aligned((bytes.size() + sizeof(nlmsghdr) - 1) / sizeof(nlmsghdr) + 1);
    // The vector is counted in whole headers, rounded up with one to spare: 40 bytes with 16-byte
    // headers make (40 + 15) / 16 + 1 = 4, so the copy fits.
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    const auto* header = aligned.data();
    // The netlink macros count down a signed int, so the size is capped at 2^30 before it is
    // converted.
    for (int left = int(std::min<size_t>(bytes.size(), 1u << 30)); messageFits(header, left);
         header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_type != RTM_NEWLINK ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            continue;
        const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
        std::string name;
        std::string kind;
        int attributesLeft = int(IFLA_PAYLOAD(header));
        for (const rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, attributesLeft);
             attribute = RTA_NEXT(attribute, attributesLeft)) {
            const auto* data = static_cast<const char*>(RTA_DATA(attribute));
            const size_t size = RTA_PAYLOAD(attribute);
            if (attribute->rta_type == IFLA_IFNAME) {
                // The payload may include the name's closing NUL: strnlen leaves it out, and stays
                // within size when there is none.
                name.assign(data, strnlen(data, size));
            } else if (attribute->rta_type == IFLA_LINKINFO) {
                // This attribute is a nest: its payload is a run of further attributes, walked
                // with a byte count of its own so that the outer walk keeps its place.
                int innerLeft = int(size);
                for (auto* inner = reinterpret_cast<const rtattr*>(data); RTA_OK(inner, innerLeft);
                     inner = RTA_NEXT(inner, innerLeft))
                    if (inner->rta_type == IFLA_INFO_KIND) {
                        const auto* text = static_cast<const char*>(RTA_DATA(inner));
                        kind.assign(text, strnlen(text, RTA_PAYLOAD(inner)));
                    }
            }
        }
        // The kind is judged after the whole walk, so the order of the name and link info
        // attributes does not matter. A link without a name is dropped, as callers look kinds up
        // by name.
        if (!name.empty()) links.emplace_back(std::move(name), linkKindOf(link->ifi_type, kind));
    }
    return links;
}

bool offered(const NetworkInterface& interface, bool withDefaultRoute) {
    if ((interface.flags & IFF_UP) == 0 || (interface.flags & IFF_RUNNING) == 0) return false;
    if ((interface.flags & IFF_LOOPBACK) != 0 || interface.kind == LinkKind::loopback) return false;
    if (interface.kind != LinkKind::device && !withDefaultRoute) return false;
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
        if (offered(interface, carriesDefaultRoute(interface.name, routes)))
            candidates.push_back({interface.name, interface.address});
    // An interface with several addresses has an entry for each. The stable sort keeps those in
    // the order given, so the first of them is the one find_if meets below.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const LanAddress& a, const LanAddress& b) { return a.interface < b.interface; });
    AddressChoice choice;
    if (candidates.empty()) return choice;

    const Route* best = nullptr;
    for (const auto& route : routes) {
        if (route.destination != 0 || route.mask != 0 || (route.flags & RTF_UP) == 0) continue;
        // A route counts only when its interface has a candidate; that is why the find_if below
        // cannot miss and *chosen is valid.
        const bool reachable =
            std::any_of(candidates.begin(), candidates.end(),
                        [&](const LanAddress& c) { return c.interface == route.interface; });
        // Strictly lower, so the earlier route wins a tie. With wlan0 at 600 and eth0 at 100, eth0
        // is best.
        if (reachable && (best == nullptr || route.metric < best->metric)) best = &route;
    }
    auto chosen = candidates.begin();
    if (best != nullptr)
        chosen = std::find_if(candidates.begin(), candidates.end(),
                              [&](const LanAddress& c) { return c.interface == best->interface; });
    choice.chosen = *chosen;
    // Erased only after the copy above, since erasing invalidates the iterator; the rest keep
    // their sorted order.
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
        // The mask is the eighth field, so a shorter line cannot be judged. "eth0 00000000
        // 0102A8C0 0003 0 0 100 00000000" gives destination 0, flags 3, metric 100 and mask 0: a
        // default route.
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
    const std::map<std::string, LinkKind> kinds = linkKinds();
    std::vector<NetworkInterface> interfaces;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr,
                        text, sizeof text);
            // An interface missing from the map counts as a device, so a failed dump still leaves
            // addresses to offer; loopback is then told by its flag.
            const auto kind = kinds.find(entry->ifa_name);
            interfaces.push_back({entry->ifa_name, text, entry->ifa_flags,
                                  kind == kinds.end() ? LinkKind::device : kind->second});
        }
        ::freeifaddrs(list);
    }
    // If this cannot be read the text is empty and there are no routes: the first candidate by
    // name is chosen.
    std::ifstream file("/proc/net/route");
    std::stringstream text;
    text << file.rdbuf();
    return chooseAddress(interfaces, parseRoutes(text.str()));
}

}  // namespace sending
