// quorvel-send: a ringtone to a phone on the local network, from a terminal.
//   quorvel-send FILE [--address ADDRESS] [--minutes N] [--keep] [--qr=blocks|colour]
// Draws the address's QR code in the terminal, prints the address, a line
// when a phone listens and one when a phone has the whole file through the
// download address; follows the network (an address that goes pauses the
// serving, a new one is drawn again). Ends once one phone has it (with
// --keep, serves on for more), N minutes (15 by default) after the last
// request, or on Ctrl+C, SIGTERM or SIGHUP. Exit status 0 when at least one
// phone has the whole file, 1 otherwise, 2 for wrong arguments. Everything is
// printed from the main thread: the server's threads only queue what
// happened.
#include "base/utf8_literal.h"
#include "cli_words/words.h"
#include "log/download_log.h"
#include "maker/audio_probe.h"
#include "send/followed_serving.h"
#include "send/lan_address.h"
#include "send/qr_code.h"
#include "send/serving.h"

#include <CLI/CLI.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace {

using base::utf8;

// Only the main thread prints. A closed standard output (a pipe whose
// reader went away) fails the write, with SIGPIPE ignored, and changes
// nothing else.
void say(const std::string& line, FILE* to = stdout) {
    std::fprintf(to, "%s\n", line.c_str());
    std::fflush(to);
}

// A name or path as printed: its control bytes (ESC, BEL, CR, LF...) as
// \xHH, as the log writes them, so that a file's name cannot move the
// cursor or hide a line.
std::string shown(const std::string& text) { return downloader::escapedLogLine(text); }

// What the server's threads hand to the main thread: the events in order,
// and an eventfd that wakes its poll.
struct Happenings {
    std::mutex mutex;
    std::deque<sending::FetchEvent> fetches;
    bool idle = false;
    bool changed = false;  // the file changed under the serving, which ended
    int wake = -1;

    void push(const sending::FetchEvent& event) {
        {
            std::lock_guard lock(mutex);
            fetches.push_back(event);
        }
        poke();
    }
    void ended(bool byIdle) {
        {
            std::lock_guard lock(mutex);
            (byIdle ? idle : changed) = true;
        }
        poke();
    }
    void poke() const {
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
};

std::string timeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

int refuse(const std::string& message) {
    say("quorvel-send: " + message, stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    std::string address;
    double minutes = 15;
    bool keep = false;
    std::string qr;
    CLI::App app{utf8(u8"把铃声发送到局域网里的手机：手机扫描二维码即可下载。"), "quorvel-send"};
    cli_words::Words words(app);
    words.required(
        app.add_option("FILE", file, utf8(u8"要发送的铃声文件"))->type_name(utf8(u8"文件")),
        utf8(u8"要发送的铃声文件"));
    app.add_option("--address", address,
                   utf8(u8"在这个本机局域网地址上发送（默认：默认路由的地址）"))
        ->type_name(utf8(u8"地址"));
    app.add_option("--minutes", minutes, utf8(u8"没有请求多少分钟后结束，0.01 到 1440（默认 15）"))
        ->type_name(utf8(u8"分钟"));
    app.add_flag("--keep", keep,
                 utf8(u8"一部手机下载完后继续发送（给几部手机），直到 Ctrl+C 或空闲时间到"));
    app.add_option("--qr", qr,
                   utf8(u8"二维码的画法：colour（背景色块，每个模块两列）或 blocks（半块字符）；"
                        u8"默认：终端有颜色时用 colour"))
        ->type_name(utf8(u8"画法"))
        ->check(CLI::IsMember({"blocks", "colour"}));
    words.version(std::string("quorvel-send ") + QUORVEL_VERSION);
    app.footer(
        utf8(u8"一部手机通过下载地址拿到整个文件后即结束，退出状态为 0（用 --keep 则继续发送，"
             u8"结束时只要有一部手机拿到了整个文件，退出状态也为 0）；否则为 1；参数有误为 2。"
             u8"在网页上试听不算下载。"));
    if (const std::optional<int> said = words.parse(argc, argv)) return *said;
    if (!(minutes >= 0.01 && minutes <= 24.0 * 60)) {
        say("quorvel-send: " + utf8(u8"--minutes 要在 0.01 到 1440 之间"), stderr);
        return 2;
    }

    const sending::AddressChoice choice = sending::lanAddresses();
    std::string chosen;
    if (address.empty()) {
        if (!choice.chosen) return refuse(utf8(u8"没有连接到局域网"));
        chosen = choice.chosen->address;
    } else {
        bool known = choice.chosen && choice.chosen->address == address;
        for (const auto& other : choice.others) known = known || other.address == address;
        if (!known) {
            std::string offered;
            if (choice.chosen) offered = choice.chosen->address;
            for (const auto& other : choice.others) offered += " " + other.address;
            return refuse(utf8(u8"不是本机的局域网地址：") + address +
                          (offered.empty() ? utf8(u8"（没有连接到局域网）")
                                           : utf8(u8"（可用：") + offered + utf8(u8"）")));
        }
        chosen = address;
    }

    base::Result<sending::SendFile> opened = sending::openSendFile(file);
    if (!opened) return refuse(shown(file) + ": " + opened.message());
    const uint64_t size = opened->size();
    const std::string name = opened->name();

    sending::ServeOptions options;
    options.address = chosen;
    options.servingIdle = std::chrono::milliseconds(std::llround(minutes * 60'000));
    const maker::AudioProbe probe = maker::probeAudioFile(file);
    if (probe.kind == maker::AudioKind::audio) options.durationMs = probe.durationMs;

    // A write to a closed standard output fails instead of ending the command.
    ::signal(SIGPIPE, SIG_IGN);
    // Ctrl+C, SIGTERM and SIGHUP are read below from a signalfd, never
    // delivered; blocked before any server thread starts, so none takes them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);
    Happenings happenings;
    happenings.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signals < 0 || happenings.wake < 0) return refuse(utf8(u8"无法开始发送"));

    sending::ServeEvents events;
    events.fetch = [&](const sending::FetchEvent& event) {
        if (event.done || event.kind == sending::FetchKind::listen) happenings.push(event);
    };
    events.idleEnded = [&] { happenings.ended(true); };
    events.fileChanged = [&] { happenings.ended(false); };
    downloader::DownloadLog log(downloader::downloadLogFile(), downloader::debugRequested());
    sending::FollowedServing serving(std::move(*opened), options, std::move(events), &log, address);
    if (const base::Status<> started = serving.start(chosen); !started)
        return refuse(started.message());
    const sending::TerminalStyle style = qr == "colour" ? sending::TerminalStyle::colour
                                         : qr == "blocks"
                                             ? sending::TerminalStyle::blocks
                                             : sending::terminalStyleFor(STDOUT_FILENO);
    const auto announce = [style](const std::string& url) {
        if (const auto code = sending::qrCodeOf(url)) say(sending::terminalDrawing(*code, style));
        say(utf8(u8"地址：") + url);
    };
    announce(serving.pageUrl());
    say(utf8(u8"用手机扫描二维码，或在手机浏览器中打开这个地址，下载 ") + shown(name) +
        utf8(u8"。"));
    if (!choice.others.empty() && address.empty()) {
        std::string others;
        for (const auto& other : choice.others)
            others += " " + other.address + " (" + shown(other.interface) + ")";
        say(utf8(u8"其他地址（--address）：") + others);
    }
    say(keep ? utf8(u8"Ctrl+C 结束。") : utf8(u8"一部手机下载完后结束；Ctrl+C 提前结束。"));

    int delivered = 0;
    bool idle = false;
    bool changed = false;
    bool ended = false;
    std::set<std::string> listening;
    // A tick, for the network's changes, which the serving takes on poll().
    constexpr int kTickMs = 200;
    while (!ended && !idle && !changed) {
        pollfd watch[2] = {{signals, POLLIN, 0}, {happenings.wake, POLLIN, 0}};
        if (::poll(watch, 2, kTickMs) < 0) continue;
        if ((watch[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) == sizeof info) ended = true;
        }
        uint64_t count = 0;
        (void)!::read(happenings.wake, &count, sizeof count);
        std::deque<sending::FetchEvent> fetches;
        {
            std::lock_guard lock(happenings.mutex);
            fetches.swap(happenings.fetches);
            idle = happenings.idle;
            changed = happenings.changed;
        }
        for (const auto& event : fetches) {
            if (event.kind == sending::FetchKind::listen) {
                if (listening.insert(event.address).second)
                    say(timeNow() + utf8(u8" 手机 ") + event.address + utf8(u8" 正在试听"));
                continue;
            }
            ++delivered;
            say(timeNow() + utf8(u8" 已发送到手机 ") + event.address + utf8(u8"（") +
                std::to_string(size) + utf8(u8" 字节）"));
        }
        if (delivered > 0 && !keep) break;
        // The addresses followed: served anew, or stopped until one comes back.
        const auto change = serving.poll();
        using What = sending::FollowedServing::Change::What;
        if (change.what == What::stopped)
            say(timeNow() + " " + change.text + utf8(u8" 已断开，暂停发送，等待网络…"));
        else if (change.what == What::started)
            announce(change.text);
        else if (change.what == What::failed)
            say("quorvel-send: " + change.text, stderr);
        if (serving.stoppedFor() >= options.servingIdle) idle = true;
    }
    serving.stop();
    say(changed ? utf8(u8"文件在发送时被改动了，发送结束。")
        : idle  ? sending::idleEndedText(options.servingIdle)
                : utf8(u8"发送结束。"));
    return delivered > 0 ? 0 : 1;
}
