/*
 * Tests how the address to offer on the local network is picked, with literal interfaces, routes
 * and kernel messages in place of the machine's own. One table goes through chooseAddress and
 * another through linkKindOf, while the two parsers get input built here as bytes or text. The
 * parts meet in shared types: parseLinks yields the LinkKind values that the first table sets by
 * hand, and parseRoutes yields the same Route type that chooseAddress takes.
 */
#include "send/lan_address.h"

#include <gtest/gtest.h>

#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>

#include <cstring>

namespace sending {
namespace {

// Both flags are needed for an interface to count: the rows below with IFF_UP alone expect no
// address, even with a default route.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

Route defaultVia(const char* interface, unsigned metric = 0) {
    // Destination 0 with mask 0 matches every address, which is what makes this a default route.
    // The fields are interface, destination, mask, flags and metric.
    return {interface, 0, 0, RTF_UP | RTF_GATEWAY, metric};
}

TEST(ChooseAddress, TheDefaultRoutesInterfaceFirstAndNeverLoopbackLinkLocalOrIdleBridges) {
    struct Case {
        const char* what;
        // The order matters to the test: the row without a default route lists wlp2s0 before
        // enp3s0 and expects enp3s0, so taking the first one given would fail.
        std::vector<NetworkInterface> interfaces;
        std::vector<Route> routes;
        std::optional<LanAddress> chosen;
        // Compared as a vector, so the order counts as well as the content.
        std::vector<LanAddress> others;
    };
    // No link kind is given, so lo has to be recognised by its flag or its 127 address; the
    // loopback link type has a row of its own.
    const NetworkInterface lo{"lo", "127.0.0.1", kUp | IFF_LOOPBACK};
    const NetworkInterface wifi{"wlp2s0", "192.168.1.23", kUp};
    const NetworkInterface wired{"enp3s0", "10.0.0.5", kUp};
    const Case cases[] = {
        {"nothing but loopback", {lo}, {}, std::nullopt, {}},
        {"Wi-Fi with the default route",
         {lo, wifi},
         {defaultVia("wlp2s0")},
         LanAddress{"wlp2s0", "192.168.1.23"},
         {}},
        {"the default route on Wi-Fi, Ethernet offered",
         {lo, wired, wifi},
         {defaultVia("wlp2s0"), {"enp3s0", 0x0000000a, 0x000000ff, RTF_UP, 100}},
         LanAddress{"wlp2s0", "192.168.1.23"},
         {{"enp3s0", "10.0.0.5"}}},
        {"the lower metric of two default routes",
         {wifi, wired},
         {defaultVia("wlp2s0", 600), defaultVia("enp3s0", 100)},
         LanAddress{"enp3s0", "10.0.0.5"},
         {{"wlp2s0", "192.168.1.23"}}},
        {"a default route that is down",
         {wifi, wired},
         {{"enp3s0", 0, 0, RTF_GATEWAY, 0}, defaultVia("wlp2s0", 50)},
         LanAddress{"wlp2s0", "192.168.1.23"},
         {{"enp3s0", "10.0.0.5"}}},
        {"no default route: the first by name",
         {wifi, wired},
         {},
         LanAddress{"enp3s0", "10.0.0.5"},
         {{"wlp2s0", "192.168.1.23"}}},
        {"a container's bridge and a VPN's tunnel beside Wi-Fi's default route",
         {{"docker0", "172.17.0.1", kUp, LinkKind::bridge},
          {"tun0", "10.8.0.2", kUp, LinkKind::virtualLink},
          wifi},
         {defaultVia("wlp2s0"), {"tun0", 0x0000080a, 0x0000ffff, RTF_UP, 50}},
         LanAddress{"wlp2s0", "192.168.1.23"},
         {}},
        {"bridges and virtual links by their kind, whatever their names",
         {{"eth1", "172.17.0.1", kUp, LinkKind::bridge},
          {"wlan9", "172.18.0.1", kUp, LinkKind::virtualLink},
          {"virbr0", "192.168.122.1", kUp, LinkKind::bridge},
          {"veth12ab", "10.1.0.1", kUp, LinkKind::virtualLink}},
         {},
         std::nullopt,
         {}},
        {"a default route over a veth named veth0",
         {lo, {"veth0", "10.200.0.1", kUp, LinkKind::virtualLink}},
         {defaultVia("veth0")},
         LanAddress{"veth0", "10.200.0.1"},
         {}},
        {"a LAN's bridge with the default route",
         {{"br0", "192.168.1.5", kUp, LinkKind::bridge}, wired},
         {defaultVia("br0")},
         LanAddress{"br0", "192.168.1.5"},
         {{"enp3s0", "10.0.0.5"}}},
        {"two virtual links with default routes, the lower metric chosen",
         {{"v0", "10.200.0.1", kUp, LinkKind::virtualLink},
          {"v1", "10.200.0.2", kUp, LinkKind::virtualLink}},
         {defaultVia("v1", 200), defaultVia("v0", 0)},
         LanAddress{"v0", "10.200.0.1"},
         {{"v1", "10.200.0.2"}}},
        {"a network card with a container's name",
         {{"docker0", "192.168.1.9", kUp, LinkKind::device}},
         {},
         LanAddress{"docker0", "192.168.1.9"},
         {}},
        {"a default route over a virtual link that is down",
         {{"veth0", "10.200.0.1", IFF_UP, LinkKind::virtualLink}},
         {defaultVia("veth0")},
         std::nullopt,
         {}},
        {"loopback's link type without its flag",
         {{"lo", "10.9.9.8", kUp, LinkKind::loopback}},
         {defaultVia("lo")},
         std::nullopt,
         {}},
        {"a link-local address",
         {{"enp3s0", "169.254.10.2", kUp}},
         {defaultVia("enp3s0")},
         std::nullopt,
         {}},
        {"an interface that is down",
         {{"enp3s0", "10.0.0.5", IFF_UP}},
         {defaultVia("enp3s0")},
         std::nullopt,
         {}},
        {"loopback's flag on another name",
         {{"dummy", "10.9.9.9", kUp | IFF_LOOPBACK}},
         {},
         std::nullopt,
         {}},
        {"a 127 address on a plain interface", {{"eth0", "127.0.1.1", kUp}}, {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const AddressChoice choice = chooseAddress(c.interfaces, c.routes);
        EXPECT_EQ(choice.chosen, c.chosen) << c.what;
        // Checked even where nothing is chosen: an interface that can't be used must not turn up
        // as an alternative either.
        EXPECT_EQ(choice.others, c.others) << c.what;
    }
}

// For Ethernet types the kind string decides between device, bridge and virtual link. Having a
// kind is not enough to be virtual, since vlan and bond still count as devices. With an empty kind
// the type decides, and loopback is set apart there.
TEST(LinkKindOf, ByTheKernelsTypeAndKind) {
    struct Case {
        unsigned type;
        const char* kind;
        LinkKind expected;
    };
    const Case cases[] = {
        {ARPHRD_ETHER, "", LinkKind::device},
        {ARPHRD_LOOPBACK, "", LinkKind::loopback},
        {ARPHRD_ETHER, "bridge", LinkKind::bridge},
        {ARPHRD_ETHER, "veth", LinkKind::virtualLink},
        {ARPHRD_NONE, "tun", LinkKind::virtualLink},
        {ARPHRD_ETHER, "dummy", LinkKind::virtualLink},
        {ARPHRD_NONE, "wireguard", LinkKind::virtualLink},
        {ARPHRD_ETHER, "vlan", LinkKind::device},
        {ARPHRD_ETHER, "bond", LinkKind::device},
        {ARPHRD_PPP, "", LinkKind::device},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkKindOf(c.type, c.kind), c.expected) << c.type << " " << c.kind;
}

// RTM_NEWLINK messages as the kernel sends them: a name and, for most
// software links, a kind inside the link information.
std::string linkMessage(const std::string& name, unsigned short type, const std::string& kind) {
    // Builds one attribute: header, payload, zero padding. The length in the header leaves the
    // padding out, while the string includes it so that the next attribute starts aligned. The
    // name "lo" with its ending zero gives length 7 in 8 bytes.
    const auto attribute = [](unsigned short attributeType, const std::string& payload) {
        std::string bytes(RTA_SPACE(payload.size()), '\0');
        rtattr header{static_cast<unsigned short>(RTA_LENGTH(payload.size())), attributeType};
        std::memcpy(bytes.data(), &header, sizeof header);
        // RTA_LENGTH(0) is the size of the header alone, so the payload starts right behind it.
        std::memcpy(bytes.data() + RTA_LENGTH(0), payload.data(), payload.size());
        return bytes;
    };
    std::string body(NLMSG_ALIGN(sizeof(ifinfomsg)), '\0');
    ifinfomsg link{};
    link.ifi_type = type;
    std::memcpy(body.data(), &link, sizeof link);
    // The name carries its ending zero inside the payload and the kind below has none, so the
    // parser has to cope with both.
    body += attribute(IFLA_IFNAME, name + std::string(1, '\0'));
    // The kind sits one level down, as an attribute whose payload is a whole attribute. For
    // "bridge" the inner one takes 12 bytes with its padding and the outer one 16.
    if (!kind.empty()) body += attribute(IFLA_LINKINFO, attribute(IFLA_INFO_KIND, kind));
    std::string message(NLMSG_HDRLEN, '\0');
    nlmsghdr header{};
    // The length covers header and body. The body is already a multiple of four bytes, so messages
    // can be joined into a dump with nothing between them.
    header.nlmsg_len = uint32_t(NLMSG_HDRLEN + body.size());
    header.nlmsg_type = RTM_NEWLINK;
    std::memcpy(message.data(), &header, sizeof header);
    return message + body;
}

TEST(ParseLinks, ReadsNamesAndKindsOfADump) {
    const std::string dump =
        linkMessage("lo", ARPHRD_LOOPBACK, "") + linkMessage("veth0", ARPHRD_ETHER, "veth") +
        linkMessage("wlp2s0", ARPHRD_ETHER, "") + linkMessage("docker0", ARPHRD_ETHER, "bridge");
    // In the dump's order. Cutting 3 bytes loses docker0 alone, because the length its header
    // states then runs past the end.
    const std::vector<std::pair<std::string, LinkKind>> expected = {
        {"lo", LinkKind::loopback},
        {"veth0", LinkKind::virtualLink},
        {"wlp2s0", LinkKind::device},
        {"docker0", LinkKind::bridge}};
    EXPECT_EQ(parseLinks(dump), expected);
    // Cut short: the whole messages before the cut, nothing of the rest.
    EXPECT_EQ(parseLinks(dump.substr(0, dump.size() - 3)),
              std::vector(expected.begin(), expected.end() - 1));
    EXPECT_TRUE(parseLinks("").empty());
}

TEST(ParseRoutes, ReadsTheKernelsTable) {
    const std::string text =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "wlp2s0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
        "broken line\n"
        "eth0\tZZ\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    // The heading and both malformed lines leave no entry: one has too few fields, the other a
    // destination that is not hex. The gateway column is not kept.
    const std::vector<Route> expected = {
        {"wlp2s0", 0, 0, 3, 600},
        {"wlp2s0", 0x0001A8C0, 0x00FFFFFF, 1, 600},
    };
    EXPECT_EQ(parseRoutes(text), expected);
    EXPECT_TRUE(parseRoutes("").empty());
}

}  // namespace
}  // namespace sending
