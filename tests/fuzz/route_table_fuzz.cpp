// /proc/net/route's text, rtnetlink's link messages and kdeconnect-cli's
// device list read from any bytes: never a crash, and every device read has
// an id of plain characters and a name.
#include "send/kde_connect.h"
#include "send/lan_address.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto routes = sending::parseRoutes(text);
    (void)sending::chooseAddress({{"eth0", "10.0.0.2", 0x41}}, routes);
    (void)sending::parseLinks(text);
    for (const auto& device : sending::parseDevices(text)) {
        if (device.id.empty() || device.name.empty()) std::abort();
        for (const char c : device.id)
            if (c == ' ' || c == '\n' || c == '$' || c == ';') std::abort();
    }
    return 0;
}
