// Sending to a phone, in a network namespace of its own (scripts/bench runs
// it through tests/support/in_network_namespace.sh: veth v0 10.200.0.1 with
// the default route):
// - the click on 我的铃声's 发送到手机… to the QR code shown (ms, the median
//   of 7), and the resident memory the window adds while it is open;
// - a 5 MB file fetched over 10.200.0.1 from the window's server beside
//   nginx serving the same file (libcurl, the median of 25 fetches each);
// - a download's end to 已发送到手机 in the window's status line (ms, the
//   median of 7).
#include "audio_fixtures.h"
#include "browser/ringtones/window/ringtones_window.h"
#include "browser/sending/send_window.h"
#include "event_wait.h"
#include "log/download_log.h"
#include "send/lan_address.h"
#include "send/serving.h"

#include <QApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Measures in one process and prints plain lines to stdout. main checks the chosen LAN address,
// makes a work folder and runs servingFigures, which serves one file from nginx and from the
// program's own server and fetches from both in turn. If that succeeds, windowFigures makes the
// QApplication and drives the real windows, pumping Qt's events itself as exec() is not called. A
// half that cannot be measured says why on stderr and returns 1, which becomes the exit code. The
// work folder is removed after either outcome.
extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kAddress = "10.200.0.1";
// Decimal megabytes: 5,000,000 bytes. The file written, the length fetch() demands and the printed
// rates share this figure, so they change together.
constexpr size_t kFileBytes = 5 * 1000 * 1000;

// Takes the number from the VmRSS line of Linux's /proc: substr(6) drops the label, and stol skips
// the blanks and stops at the unit. Gives -1 if there is no such line.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Sorts its own copy, so the caller's order stays. Takes the element at size / 2: index 3 of 7
// values, 12 of 25, and the upper of the middle two for an even count. No values give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Tells whether something listens on the port by making one TCP connection and closing it without
// sending a request. servingFigures polls with it until nginx is up.
bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, kAddress, &address.sin_addr);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// Binds to port 0, left so by the zeroed address, which makes the kernel pick an unused port;
// getsockname then reads the number back. The socket is closed before returning so that nginx can
// bind the same port.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, kAddress, &address.sin_addr);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// Counts the bytes and drops them, so that no disk write enters the timing. libcurl takes a return
// value other than the size it passed as an error and ends the transfer.
size_t discard(char*, size_t size, size_t count, void* total) {
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

// Seconds for one whole fetch, or -1 when it failed or came short.
double fetch(CURL* curl, const std::string& url) {
    size_t got = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    const auto begun = std::chrono::steady_clock::now();
    const CURLcode result = curl_easy_perform(curl);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    // The length is checked too, because libcurl reports CURLE_OK for an HTTP error page unless
    // told otherwise; such a page is not kFileBytes long and so gives -1.
    return result == CURLE_OK && got == kFileBytes ? took : -1;
}

int windowFigures(int argc, char** argv, const fs::path& work) {
    // QApplication keeps a reference to argc, so it is bound to this function's parameter, which
    // outlives it.
    QApplication app(argc, argv);
    const fs::path music = work / "music";
    fs::create_directories(music);
    // The 30 seconds asked for here are what the wait below looks for as 00:30 in the table.
    if (!testsupport::makeTone(music / "tone.mp3", 30)) {
        std::fprintf(stderr, "bench_send: ffmpeg could not make the ringtone\n");
        return 1;
    }
    shell::RingtonesWindow ringtones(nullptr, music);
    ringtones.show();
    if (!testsupport::waitUntil(
            [&] {
                // Its duration read: the maker's module is loaded, as in a
                // session where 我的铃声 has been open a moment.
                const auto& table = ringtones.table();
                // The order matters: the row is selected only once its duration is shown, and the
                // button is looked at after that. waitUntil may run this more than once, so the
                // selection may be repeated.
                return table.rowCount() == 1 &&
                       table.index(0, 1).data().toString() == QStringLiteral("00:30") &&
                       ringtones.selectPath(music / "tone.mp3") &&
                       ringtones.sendButton->isEnabled();
            },
            20000)) {
        std::fprintf(stderr, "bench_send: the row never became playable\n");
        return 1;
    }
    std::vector<double> milliseconds;
    long before = 0, clicked = 0, open = 0, after = 0;
    double first = 0;
    // Eight rounds: round 0 gives the first-open time and the memory figures, and the other seven
    // give the median.
    for (int round = 0; round < 8; ++round) {
        if (round == 0) before = residentKiB();
        QElapsedTimer timer;
        timer.start();
        ringtones.sendButton->click();
        // click() runs the connected slots before it returns, so this reading comes before the
        // wait below handles further events.
        if (round == 0) clicked = residentKiB();
        shell::SendWindow* window = nullptr;
        const bool shown = testsupport::waitUntil(
            [&] {
                // The click hands back no pointer, so the window is looked for among the top-level
                // widgets. A window closed in an earlier round is no longer visible and is passed
                // over, even if it has not been deleted yet.
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* send = qobject_cast<shell::SendWindow*>(widget);
                        send && send->isVisible() && send->qrView->code())
                        window = send;
                return window != nullptr;
            },
            10000);
        QApplication::processEvents();  // its paint
        const double took = double(timer.nsecsElapsed()) / 1e6;
        if (!shown) {
            std::fprintf(stderr, "bench_send: no QR code shown\n");
            return 1;
        }
        if (round == 0) first = took;
        if (round > 0) milliseconds.push_back(took);  // the first loads what the later find loaded
        if (round == 0) open = residentKiB();
        // Closed before the next round, or the search above would find this window and its code at
        // once and time nothing.
        window->close();
        QApplication::processEvents();
        if (round == 0) after = residentKiB();
    }
    std::printf(
        "click on 发送到手机… to the QR code shown: the first %.1f ms, then %.1f ms (median of "
        "%zu; target: under 300 ms)\n",
        first, median(milliseconds), milliseconds.size());
    std::printf(
        "the first window open: +%ld KiB resident (%ld KiB before, +%ld KiB once made and "
        "shown, %ld KiB after it closed)\n",
        open - before, before, clicked - before, after);

    // A whole download's end (the client has every byte) to 已发送到手机 in
    // the window's status line: a new window each round, as its line says
    // the minute only.
    const QString sent = QString::fromUtf8(reinterpret_cast<const char*>(u8"已发送到手机 "));
    CURL* curl = curl_easy_init();
    std::vector<double> toStatus;
    for (int round = 0; round < 7; ++round) {
        // The window lives for one round, so the delivery text of an earlier round cannot end the
        // wait below early.
        shell::SendWindow window(music / "tone.mp3");
        window.show();
        if (!testsupport::waitUntil([&] { return window.serving(); }, 10000)) {
            std::fprintf(stderr, "bench_send: the window did not serve\n");
            return 1;
        }
        const std::string url = window.pageUrl().toStdString() + "tone.mp3";
        // fetch() does not fit here, as it accepts exactly kFileBytes; the ringtone has whatever
        // size the encoder gave it, so the check below asks for a successful, non-empty transfer.
        size_t got = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        // This blocks the UI thread until the transfer is over, so Qt events queued meanwhile are
        // handled in the loop below, after the timer has started. The time therefore includes
        // handling them.
        const CURLcode result = curl_easy_perform(curl);
        QElapsedTimer timer;
        timer.start();
        // Polls for at most 5 seconds. Running out of time is not seen here but by the status
        // check that follows.
        while (!window.statusText().startsWith(sent) && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        const double took = double(timer.nsecsElapsed()) / 1e6;
        if (result != CURLE_OK || got == 0 || !window.statusText().startsWith(sent)) {
            std::fprintf(stderr, "bench_send: no delivery said\n");
            return 1;
        }
        toStatus.push_back(took);
    }
    curl_easy_cleanup(curl);
    std::printf("a download's end to 已发送到手机 in the status line: %.2f ms (median of %zu)\n",
                median(toStatus), toStatus.size());
    return 0;
}

int servingFigures(const fs::path& work) {
    fs::create_directories(work / "www");
    fs::create_directories(work / "nginx" / "logs");
    {
        // The inner block closes the file, so its bytes are written out before nginx or
        // openSendFile reads it.
        std::ofstream file(work / "www" / "ring.mp3", std::ios::binary);
        std::string bytes(kFileBytes, '\0');
        // The bytes vary with their position but are the same in each run: byte 0 is 0 and byte 1
        // is 187, the low eight bits of 2654435761 >> 13 = 324027.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 13);
        file << bytes;
    }
    const int port = freePort();
    std::ofstream(work / "nginx" / "nginx.conf")
        << "worker_processes 1;\nerror_log " << (work / "nginx" / "error.log").string() << ";\npid "
        << (work / "nginx" / "nginx.pid").string()
        << ";\nevents { worker_connections 64; }\nhttp {\n access_log off;\n sendfile on;\n"
        << " client_body_temp_path " << (work / "nginx").string() << ";\n"
        << " server {\n  listen " << kAddress << ":" << port << ";\n  root "
        << (work / "www").string() << ";\n }\n}\n";
    // "daemon off;" keeps nginx's master as the process spawned here, so the pid stays the right
    // one to signal and wait for at the end.
    std::vector<std::string> arguments = {"nginx",
                                          "-p",
                                          (work / "nginx").string(),
                                          "-c",
                                          (work / "nginx" / "nginx.conf").string(),
                                          "-g",
                                          "daemon off;"};
    std::vector<char*> argv;
    // The pointers lead into the strings of arguments, which must stay unchanged until the spawn.
    // The list has to end with a null pointer.
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t nginx = -1;
    // posix_spawnp searches PATH and returns an error number, not -1. The pid is set back to -1
    // because its value is unspecified after a failure.
    if (::posix_spawnp(&nginx, "nginx", nullptr, nullptr, argv.data(), environ) != 0) nginx = -1;
    // Up to 200 tries with 25 ms between them, about 5 seconds, since the spawn returns before
    // nginx listens.
    for (int i = 0; i < 200 && !accepts(port); ++i) std::this_thread::sleep_for(25ms);
    if (nginx < 0 || !accepts(port)) {
        std::fprintf(stderr, "bench_send: nginx did not start (scripts/bench installs it)\n");
        return 1;
    }

    base::Result<sending::SendFile> opened = sending::openSendFile(work / "www" / "ring.mp3");
    sending::ServeOptions options;
    options.address = kAddress;
    options.requestsPerMinute = 64;
    // Declared before the server that is given its address, so it is destroyed after it.
    downloader::DownloadLog log(work / "download.log", false);
    auto started = sending::startServing(std::move(*opened), options, {}, &log);
    if (!started) {
        std::fprintf(stderr, "bench_send: %s\n", started.message().c_str());
        return 1;
    }
    const std::string ours = "http://" + std::string(kAddress) + ":" +
                             std::to_string((*started)->port()) + (*started)->filePath();
    const std::string theirs =
        "http://" + std::string(kAddress) + ":" + std::to_string(port) + "/ring.mp3";

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    std::vector<double> oursSeconds, theirsSeconds;
    bool failed = false;
    // Alternating, after one of each to warm up: 26 requests from this
    // address, within the server's 64 a minute.
    for (int i = 0; i < 26; ++i) {
        const double a = fetch(curl, ours);
        const double b = fetch(curl, theirs);
        failed = failed || a < 0 || b < 0;
        if (i > 0) oursSeconds.push_back(a), theirsSeconds.push_back(b);
    }
    curl_easy_cleanup(curl);
    (*started)->stop();
    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    // Checked before the medians, so a -1 from fetch() cannot reach the printed figures.
    if (failed) {
        std::fprintf(stderr, "bench_send: a fetch failed or came short\n");
        return 1;
    }
    const double a = median(oursSeconds), b = median(theirsSeconds);
    // Rates are in decimal megabytes: 4 ms for the file is 5,000,000 / 0.004 / 1e6 = 1250 MB/s.
    // The last figure is a ratio of times, so 4 ms against 5 ms prints 0.80x, and above 1 means
    // slower than nginx.
    std::printf(
        "5 MB over %s: quorvel %.2f ms (%.0f MB/s), nginx %.2f ms (%.0f MB/s): %.2fx nginx's "
        "time\n",
        kAddress, a * 1e3, kFileBytes / a / 1e6, b * 1e3, kFileBytes / b / 1e6, a / b);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!sending::lanAddresses().chosen || sending::lanAddresses().chosen->address != kAddress) {
        std::fprintf(stderr,
                     "bench_send: run it in the test's network namespace "
                     "(tests/support/in_network_namespace.sh)\n");
        return 1;
    }
    // The process id in the name keeps runs at the same time apart. XDG_STATE_HOME is pointed into
    // this folder before a server or window exists, so state looked up through it lands here and
    // goes with the folder.
    const fs::path work = fs::temp_directory_path() / ("bench-send-" + std::to_string(::getpid()));
    fs::create_directories(work);
    ::setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
    int status = servingFigures(work);
    if (status == 0) status = windowFigures(argc, argv, work);
    fs::remove_all(work);
    return status;
}
