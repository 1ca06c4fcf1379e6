#include "send/lan_address.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <net/route.h>

namespace sending {
namespace {

constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

Route defaultVia(const char* interface, unsigned metric = 0) {
    return {interface, 0, 0, RTF_UP | RTF_GATEWAY, metric};
}

TEST(ChooseAddress, TheDefaultRoutesInterfaceFirstAndNeverLoopbackLinkLocalOrBridges) {
    struct Case {
        const char* what;
        std::vector<NetworkInterface> interfaces;
        std::vector<Route> routes;
        std::optional<LanAddress> chosen;
        std::vector<LanAddress> others;
    };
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
        {"the default route through a bridge only",
         {{"docker0", "172.17.0.1", kUp}, wifi},
         {defaultVia("docker0")},
         LanAddress{"wlp2s0", "192.168.1.23"},
         {}},
        {"every kind of bridge",
         {{"docker0", "172.17.0.1", kUp},
          {"br-1a2b3c", "172.18.0.1", kUp},
          {"virbr0", "192.168.122.1", kUp},
          {"veth12ab", "10.1.0.1", kUp},
          {"lxcbr0", "10.0.3.1", kUp},
          {"cni0", "10.22.0.1", kUp},
          {"podman1", "10.88.0.1", kUp}},
         {defaultVia("docker0")},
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
        EXPECT_EQ(choice.others, c.others) << c.what;
    }
}

TEST(ParseRoutes, ReadsTheKernelsTable) {
    const std::string text =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "wlp2s0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
        "broken line\n"
        "eth0\tZZ\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::vector<Route> expected = {
        {"wlp2s0", 0, 0, 3, 600},
        {"wlp2s0", 0x0001A8C0, 0x00FFFFFF, 1, 600},
    };
    EXPECT_EQ(parseRoutes(text), expected);
    EXPECT_TRUE(parseRoutes("").empty());
}

}  // namespace
}  // namespace sending
