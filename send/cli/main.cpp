// quorvel-send: a ringtone to a phone on the local network, from a terminal.
//   quorvel-send FILE [--address ADDRESS] [--minutes N]
// Draws the address's QR code in the terminal, prints the address, and a
// line each time a phone has fetched the whole file. Ends N minutes (15 by
// default) after the last request, or on Ctrl+C. Exit status 0 when at least
// one phone fetched the whole file, 1 otherwise, 2 for wrong arguments.
#include "log/download_log.h"
#include "maker/audio_probe.h"
#include "send/lan_address.h"
#include "send/qr_code.h"
#include "send/serving.h"

#include <CLI/CLI.hpp>

#include <signal.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace {

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::mutex printing;

void say(const std::string& line, FILE* to = stdout) {
    std::lock_guard lock(printing);
    std::fprintf(to, "%s\n", line.c_str());
    std::fflush(to);
}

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
    CLI::App app{utf8(u8"把铃声发送到局域网里的手机：手机扫描二维码即可下载。"), "quorvel-send"};
    app.get_formatter()->label("Usage", utf8(u8"用法"));
    app.get_formatter()->label("OPTIONS", utf8(u8"选项"));
    app.get_formatter()->label("Positionals", utf8(u8"参数"));
    app.get_formatter()->label("REQUIRED", utf8(u8"（必需）"));
    app.option_defaults()->group(utf8(u8"选项"));
    app.set_help_flag("-h,--help", utf8(u8"显示这份说明"));
    app.add_option("FILE", file, utf8(u8"要发送的铃声文件"))->required()->type_name(utf8(u8"文件"));
    app.add_option("--address", address,
                   utf8(u8"在这个本机局域网地址上发送（默认：默认路由的地址）"))
        ->type_name(utf8(u8"地址"));
    app.add_option("--minutes", minutes, utf8(u8"没有请求多少分钟后结束，0.01 到 1440（默认 15）"))
        ->type_name(utf8(u8"分钟"));
    app.set_version_flag("--version", std::string("quorvel-send ") + QUORVEL_VERSION,
                         utf8(u8"显示版本"));
    app.footer(utf8(u8"至少有一部手机下载完整个文件时退出状态为 0，否则为 1。"));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("quorvel-send %s\n", QUORVEL_VERSION);
        return 0;
    } catch (const CLI::ParseError& error) {
        say("quorvel-send: " + utf8(u8"参数有误：") + error.what() + utf8(u8"（用法见 --help）"),
            stderr);
        return 2;
    }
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

    sending::OpenedFile opened = sending::openSendFile(file);
    if (!opened.file) return refuse(file + ": " + opened.error);
    const uint64_t size = opened.file->size();
    const std::string name = opened.file->name();

    sending::ServeOptions options;
    options.address = chosen;
    options.servingIdle = std::chrono::milliseconds(std::llround(minutes * 60'000));
    const maker::AudioProbe probe = maker::probeAudioFile(file);
    if (probe.kind == maker::AudioKind::audio) options.durationMs = probe.durationMs;

    // Ctrl+C and SIGTERM are waited for below, never delivered.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    std::atomic<int> fetched{0};
    std::atomic<bool> idle{false};
    sending::ServeEvents events;
    events.fetch = [&](const sending::FetchEvent& event) {
        if (!event.done) return;
        ++fetched;
        say(timeNow() + utf8(u8" 已发送到手机 ") + event.address + utf8(u8"（") +
            std::to_string(size) + utf8(u8" 字节）"));
    };
    events.idleEnded = [&] { idle = true; };
    downloader::DownloadLog log(downloader::downloadLogFile(), downloader::debugRequested());
    sending::Started started =
        sending::startServing(std::move(*opened.file), options, std::move(events), &log);
    if (!started.serving) return refuse(started.error);

    const std::string url = started.serving->pageUrl();
    if (const auto code = sending::qrCodeOf(url)) say(sending::terminalDrawing(*code));
    say(utf8(u8"地址：") + url);
    say(utf8(u8"用手机扫描二维码，或在手机浏览器中打开这个地址，下载 ") + name + utf8(u8"。"));
    if (!choice.others.empty() && address.empty()) {
        std::string others;
        for (const auto& other : choice.others)
            others += " " + other.address + " (" + other.interface + ")";
        say(utf8(u8"其他地址（--address）：") + others);
    }
    say(utf8(u8"Ctrl+C 结束。"));

    const timespec tick{0, 200'000'000};
    while (!idle) {
        const int signal = ::sigtimedwait(&ending, nullptr, &tick);
        if (signal == SIGINT || signal == SIGTERM) break;
    }
    started.serving->stop();
    const long long seconds = std::llround(minutes * 60);
    const std::string minutesText = seconds % 60 == 0
                                        ? std::to_string(seconds / 60) + utf8(u8" 分钟")
                                        : std::to_string(seconds) + utf8(u8" 秒");
    say(idle ? utf8(u8"已经 ") + minutesText + utf8(u8"没有请求，发送结束。")
             : utf8(u8"发送结束。"));
    return fetched > 0 ? 0 : 1;
}
