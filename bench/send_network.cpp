// The 发送到手机 window following the network, in a network namespace of its
// own (scripts/bench runs it through tests/support/in_network_namespace.sh):
// with the window open, v0's address is taken away and put back (`ip
// -batch`: the address, then its default route; v1's is taken away first),
// and the time
// from the change (the start of the `ip` run, about a millisecond of its
// own) to the QR code shown, and to the window saying the address went, is
// measured; the median, least and most of 9 rounds each.
#include "browser/sending/send_window.h"
#include "event_wait.h"
#include "exui/qtext.h"
#include "send/lan_address.h"

#include <QApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::literals;

namespace {

constexpr int kRounds = 9;

bool ipBatch(const fs::path& work, const std::string& commands) {
    const fs::path batch = work / "batch.ip";
    std::ofstream(batch) << commands;
    return std::system(("ip -batch " + batch.string()).c_str()) == 0;
}

// Runs the change and waits (up to 10 s) in the event loop for the state; ms, or -1.
template <typename State>
double timed(const fs::path& work, const std::string& change, State state) {
    QElapsedTimer clock;
    clock.start();
    if (!ipBatch(work, change)) return -1;
    if (!testsupport::waitUntil(state, 10000)) return -1;
    QApplication::processEvents();  // the view painted
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %6.1f ms  least %6.1f ms  most %6.1f ms  (%d rounds)\n", what,
                ms[ms.size() / 2], ms.front(), ms.back(), int(ms.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (!sending::lanAddresses().chosen) {
        std::fprintf(stderr,
                     "bench_send_network: run it in the test's network namespace "
                     "(tests/support/in_network_namespace.sh)\n");
        return 1;
    }
    QApplication app(argc, argv);
    const fs::path work =
        fs::temp_directory_path() / ("bench-send-network-" + std::to_string(::getpid()));
    fs::create_directories(work);
    ::setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
    const fs::path file = work / "ring.m4r";
    std::ofstream(file, std::ios::binary) << std::string(300000, 'r');

    shell::SendWindow window(file);
    window.show();
    if (!testsupport::waitUntil([&] { return window.serving(); }, 10000)) {
        std::fprintf(stderr, "bench_send_network: the window never served\n");
        return 1;
    }
    // v1's address away for good: v0's is the only one.
    if (!ipBatch(work, "addr del 10.200.0.2/24 dev v1\n")) return 1;
    const std::string takeAway = "addr del 10.200.0.1/24 dev v0\n";
    const std::string putBack =
        "addr add 10.200.0.1/24 dev v0\nroute replace default via 10.200.0.2 dev v0\n";
    const QString gone = QStringLiteral("10.200.0.1") + exui::qstr(" 已断开，没有连接到局域网"_gbk);
    std::vector<double> shown;
    std::vector<double> said;
    for (int round = 0; round < kRounds; ++round) {
        const QString before = window.pageUrl();
        const double away = timed(work, takeAway, [&] {
            return !window.serving() && window.statusText() == gone && !window.qrView->code();
        });
        const double back = timed(work, putBack, [&] {
            return window.serving() && window.qrView->code() && window.pageUrl() != before &&
                   window.pageUrl().startsWith(QStringLiteral("http://10.200.0.1:"));
        });
        if (away < 0 || back < 0) {
            std::fprintf(stderr, "bench_send_network: round %d did not follow (%s)\n", round,
                         qPrintable(window.statusText()));
            return 1;
        }
        said.push_back(away);
        shown.push_back(back);
    }
    report("a network comes: the QR code shown", shown);
    report("the address goes: the window says so", said);
    fs::remove_all(work);
    return 0;
}
