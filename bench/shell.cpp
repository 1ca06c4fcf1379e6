// Quorvel against the loopback demo catalogue.
//
// On the offscreen platform, in this process: the start of the process to the
// main window shown, a click on a category to all 30 rows shown, the CPU of a
// fill of those rows, a preview from the click to its player page shown, and
// the size of an idle Quorvel.
//
// On the xcb platform, under an Xvfb of its own with openbox as the window
// manager, as a user's desktop runs it: Quorvel's start to its main window
// shown; its close, while a listing waits for its page, to its end; the resident and proportional
// size of an idle Quorvel (every process of it) before its first preview; then, in a program of its
// own driving the real main window there, the size of its tree with the preview shown and 10 s
// after the preview was closed, the CPU of a fill of 30 rows, and a Space on a song to its sound
// (bench_shell_driver); then the idle size and the driven window again with an AT-SPI bus
// running, Qt's accessibility bridge on.
#include "base/worker.h"
#include "browser/listing/listing_session.h"
#include "browser/listing/window/main_window.h"
#include "browser/listing/window/preview_window.h"
#include "browser/shell/startup.h"
#include "catalogue.h"
#include "exui/skin.h"
#include "fill_cpu.h"
#include "platform/files.h"
#include "server.h"
#include "tree_size.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using bench::describe;
using bench::largestOver;
using bench::sizeOfTree;
using bench::TreeSize;
namespace fs = std::filesystem;

shell::MainWindow* window = nullptr;
listing::ListingSession* session = nullptr;

void waitForRows() { bench::waitForRowsShown(*window, *session); }

void clickToRowsShown(benchmark::State& state) {
    exui::Button* button = window->categoryButtons[1];
    for (auto _ : state) {
        QTest::mouseClick(button, Qt::LeftButton);
        waitForRows();
    }
    if (window->songListView->rowCount() != 30) state.SkipWithError("the list did not fill");
}
BENCHMARK(clickToRowsShown)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Seconds since the process started, from /proc (clock ticks since boot).
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string field;
    for (int i = 0; i < 22 && stat >> field; ++i) {
    }
    const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - started;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The extra variables replace those of the same name; a name without
    // "=" takes the variable away.
    std::vector<std::string> env;
    for (const std::string& extra : extraEnv)
        if (extra.find('=') != std::string::npos) env.push_back(extra);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& extra : extraEnv)
            replaced |= extra == name || extra.rfind(name + "=", 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return 0;
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// An idle Quorvel of the program folder on a platform: its whole size once it
// has settled after its start, before any preview (the largest of 3 s).
void idleQuorvel(int port, const char* platform, const std::string& display,
                 const std::vector<std::string>& extraEnv = {}) {
    const std::string program = std::string(PROGRAM_FOLDER) + "/Quorvel";
    std::vector<std::string> env = {"QUORVEL_CATALOGUE_HOST=127.0.0.1:" + std::to_string(port),
                                    std::string("QT_QPA_PLATFORM=") + platform};
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    const pid_t pid = spawn({program}, env);
    if (pid == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const TreeSize size = largestOver(pid, 30);
    std::printf(
        "idle Quorvel on %s before its first preview, all its processes: %s "
        "(target: under 80 MB resident)\n",
        platform, describe(size).c_str());
    stop(pid);
}

// From the click on "铃声试听" to the player page loaded in the preview.
void firstPreview() {
    QTest::mouseClick(window->categoryButtons[0], Qt::LeftButton);
    waitForRows();
    window->songListView->selectRow(4);
    const long before = sizeOfTree(getpid()).residentKiB;
    QElapsedTimer timer;
    timer.start();
    window->songMenuItems[2]->trigger();
    auto* browser = qobject_cast<QWebEngineView*>(window->previewWindow->browser);
    bool loaded = false;
    if (browser != nullptr)
        QObject::connect(browser, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    while (!loaded && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf(
        "first preview, the click to its player page shown: %lld ms%s (target: within 1000 ms);"
        " the web engine added %.1f MB\n",
        static_cast<long long>(timer.elapsed()), loaded ? "" : " (NOT LOADED)",
        (sizeOfTree(getpid()).residentKiB - before) / 1024.0);
}

// An X server of its own with openbox on it. Empty when either is missing.
struct Desktop {
    pid_t server = 0;
    pid_t manager = 0;
    std::string display;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        server = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                        "tcp", "-ac", "-noreset"},
                       {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (server == 0 || number.empty()) return false;
        display = ":" + number;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        manager = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + display}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return manager != 0 && waitpid(manager, nullptr, WNOHANG) == 0;
    }
    ~Desktop() {
        stop(manager);
        stop(server);
    }
};

// A session bus of its own with the AT-SPI bus on it, enabled, as on the
// desktop of a user of assistive technology: Qt's accessibility bridge then
// keeps an accessible tree of what the program shows. The session bus starts
// at-spi-bus-launcher when it is first asked for; both end with it.
struct AccessibilityBus {
    pid_t bus = 0;
    std::string address;
    std::string runtimeFolder;

    bool start(const std::string& display) {
        char folder[] = "/tmp/quorvel-a11y-XXXXXX";
        if (mkdtemp(folder) == nullptr) return false;
        runtimeFolder = folder;
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        bus = spawn(
            {"dbus-daemon", "--session", "--nofork", "--print-address=3"},
            {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtimeFolder, "GSETTINGS_BACKEND=memory"},
            &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') address += c;
        close(fds[0]);
        if (bus == 0 || address.empty()) return false;
        // Enabled, as an assistive technology sets it; the bus launcher is
        // started by this call.
        return ask({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                    "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"}) &&
               ask({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
    }
    [[nodiscard]] std::vector<std::string> env() const {
        return {"DBUS_SESSION_BUS_ADDRESS=" + address, "XDG_RUNTIME_DIR=" + runtimeFolder};
    }
    bool ask(const std::vector<std::string>& command) const {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const pid_t pid = spawn(command, env(), &actions);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        return pid != 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }
    ~AccessibilityBus() {
        if (bus != 0) {
            kill(bus, SIGTERM);
            waitpid(bus, nullptr, 0);
        }
        std::error_code error;
        if (!runtimeFolder.empty()) fs::remove_all(runtimeFolder, error);
    }
};

// As root the web engine runs without its sandbox; an ordinary user's runs
// with it, and with its zygote process. The driver, copied where nobody may
// run it and write its folder, is run as nobody with the sandbox.
void drivenAsAnOrdinaryUser(std::vector<std::string> env) {
    const passwd* nobody = getpwnam("nobody");
    char folder[] = "/tmp/quorvel-bench-XXXXXX";
    if (nobody == nullptr || mkdtemp(folder) == nullptr) return;
    const fs::path driver = fs::path(folder) / "bench_shell_driver";
    std::error_code error;
    fs::copy_file(DRIVER_PROGRAM, driver, error);
    // The web view's module lies beside the program that loads it.
    if (!error)
        fs::copy_file(std::string(PROGRAM_FOLDER) + "/libquorvel-web-view.so",
                      fs::path(folder) / "libquorvel-web-view.so", error);
    if (!error && chown(folder, nobody->pw_uid, nobody->pw_gid) == 0 &&
        chown(driver.c_str(), nobody->pw_uid, nobody->pw_gid) == 0) {
        std::printf(" the main window driven as nobody, with the web engine's sandbox:\n");
        std::fflush(nullptr);
        env.insert(env.end(), {"HOME=" + std::string(folder), "QTWEBENGINE_DISABLE_SANDBOX",
                               "QTWEBENGINE_CHROMIUM_FLAGS", "XDG_RUNTIME_DIR"});
        const std::string uid = "--reuid=" + std::to_string(nobody->pw_uid);
        const std::string gid = "--regid=" + std::to_string(nobody->pw_gid);
        int status = 0;
        if (const pid_t driven =
                spawn({"setpriv", uid, gid, "--clear-groups", driver.string()}, env);
            driven != 0)
            waitpid(driven, &status, 0);
    }
    fs::remove_all(folder, error);
}

// The window of a process that the window manager has taken and shows: in
// the root's _NET_CLIENT_LIST, with the process's _NET_WM_PID, and viewable;
// none (0) while there is no such window.
xcb_window_t shownWindow(xcb_connection_t* x, xcb_window_t root, xcb_atom_t clients,
                         xcb_atom_t pidAtom, pid_t pid) {
    const auto listed = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
        xcb_get_property_reply(x, xcb_get_property(x, 0, root, clients, XCB_ATOM_WINDOW, 0, 1024),
                               nullptr),
        &std::free);
    if (!listed) return 0;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(listed.get()));
    const int count = xcb_get_property_value_length(listed.get()) / int(sizeof(xcb_window_t));
    for (int i = 0; i < count; ++i) {
        const auto owner = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
            xcb_get_property_reply(
                x, xcb_get_property(x, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        if (!owner || xcb_get_property_value_length(owner.get()) != 4 ||
            *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) != uint32_t(pid))
            continue;
        const auto attributes =
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>(
                xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, windows[i]),
                                                nullptr),
                &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return windows[i];
    }
    return 0;
}

bool managedAndShown(xcb_connection_t* x, xcb_window_t root, xcb_atom_t clients, xcb_atom_t pidAtom,
                     pid_t pid) {
    return shownWindow(x, root, clients, pidAtom, pid) != 0;
}

xcb_atom_t atomNamed(xcb_connection_t* x, const char* name) {
    const auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Quorvel itself, as the user starts it: from its spawn to its main window
// taken and shown by the window manager, five starts one after the other.
void startOnTheDesktop(int port, const std::string& display) {
    xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t clients = atomNamed(x, "_NET_CLIENT_LIST");
    const xcb_atom_t pidAtom = atomNamed(x, "_NET_WM_PID");
    const std::string program = std::string(PROGRAM_FOLDER) + "/Quorvel";
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        const auto spawned = std::chrono::steady_clock::now();
        const pid_t pid =
            spawn({program}, {"QUORVEL_CATALOGUE_HOST=127.0.0.1:" + std::to_string(port),
                              "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
        if (pid == 0) break;
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() - spawned < std::chrono::seconds(10)) {
            shown = managedAndShown(x, root, clients, pidAtom, pid);
            if (!shown) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (shown)
            times.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - spawned).count() *
                1000);
        stop(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    xcb_disconnect(x);
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    std::printf(
        "Quorvel started to its main window shown by the window manager: median %.0f ms, "
        "%.0f-%.0f ms over %zu starts (target: under 150 ms)\n",
        times[times.size() / 2], times.front(), times.back(), times.size());
}

// Quorvel closed while its listing waits for a page that never comes (a
// socket that listens and never answers): from the window manager's close of
// the main window, as Alt+F4 asks it, to the end of the process; five runs.
void quitWithAListingRunning(const std::string& display) {
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (holder < 0 || bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(holder, 16) != 0 ||
        getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (holder >= 0) close(holder);
        return;
    }
    const std::string host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t clients = atomNamed(x, "_NET_CLIENT_LIST");
    const xcb_atom_t pidAtom = atomNamed(x, "_NET_WM_PID");
    const xcb_atom_t closeWindow = atomNamed(x, "_NET_CLOSE_WINDOW");
    const std::string program = std::string(PROGRAM_FOLDER) + "/Quorvel";
    const std::vector<std::string> env = {"QUORVEL_CATALOGUE_HOST=" + host, "QT_QPA_PLATFORM=xcb",
                                          "DISPLAY=" + display};
    std::vector<double> times;
    int unended = 0;
    for (int run = 0; run < 5 && !xcb_connection_has_error(x); ++run) {
        const pid_t pid = spawn({program}, env);
        if (pid == 0) break;
        xcb_window_t shown = 0;
        const auto spawned = std::chrono::steady_clock::now();
        while (shown == 0 &&
               std::chrono::steady_clock::now() - spawned < std::chrono::seconds(10)) {
            shown = shownWindow(x, root, clients, pidAtom, pid);
            if (shown == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A click on 最新铃声, and its request taken by the socket.
        int status = 0;
        if (shown != 0)
            if (const pid_t click = spawn({"xdotool", "mousemove", "--window",
                                           std::to_string(shown), "568", "60", "click", "1"},
                                          {"DISPLAY=" + display});
                click != 0)
                waitpid(click, &status, 0);
        pollfd asked{holder, POLLIN, 0};
        const int request = shown != 0 && poll(&asked, 1, 5000) == 1
                                ? accept4(holder, nullptr, nullptr, SOCK_CLOEXEC)
                                : -1;
        if (request < 0) {
            stop(pid);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = shown;
        message.type = closeWindow;
        message.data.data32[1] = 2;  // from a pager, as a user's close
        const auto closed = std::chrono::steady_clock::now();
        xcb_send_event(x, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(x);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() - closed < std::chrono::seconds(5)) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (ended) {
            times.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count() *
                1000);
        } else {
            ++unended;
            stop(pid);
        }
        close(request);
    }
    xcb_disconnect(x);
    close(holder);
    if (times.empty()) {
        std::printf("Quorvel closed with a listing running: NOT MEASURED\n");
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "Quorvel closed with a listing running, the close to the end of the process: median "
        "%.0f ms, %.0f-%.0f ms over %zu runs%s (target: within 1000 ms)\n",
        times[times.size() / 2], times.front(), times.back(), times.size(),
        unended > 0 ? " (SOME NEVER ENDED)" : "");
}

void onTheDesktop(int port) {
    Desktop desktop;
    if (!desktop.start()) {
        std::printf("xcb: no Xvfb with openbox (install xvfb and openbox)\n");
        return;
    }
    std::printf("xcb under Xvfb %s with openbox:\n", desktop.display.c_str());
    startOnTheDesktop(port, desktop.display);
    quitWithAListingRunning(desktop.display);
    idleQuorvel(port, "xcb", desktop.display);
    std::fflush(nullptr);
    const bool root = geteuid() == 0;
    std::printf(" the main window driven%s:\n",
                root ? " as root, where the web engine runs without its sandbox" : "");
    std::fflush(nullptr);
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + desktop.display};
    int status = 0;
    if (const pid_t driven = spawn({DRIVER_PROGRAM}, env); driven != 0) waitpid(driven, &status, 0);
    if (root) drivenAsAnOrdinaryUser(env);

    AccessibilityBus accessibility;
    if (!accessibility.start(desktop.display)) {
        std::printf(
            " with the accessibility bridge: no AT-SPI bus (install dbus and at-spi2-core)\n");
        return;
    }
    std::printf(" with an AT-SPI bus running and enabled (the accessibility bridge on):\n");
    idleQuorvel(port, "xcb", desktop.display, accessibility.env());
    std::fflush(nullptr);
    std::vector<std::string> bridged = env;
    for (const std::string& entry : accessibility.env()) bridged.push_back(entry);
    if (const pid_t driven = spawn({DRIVER_PROGRAM}, bridged); driven != 0)
        waitpid(driven, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const auto mainEntered = std::chrono::steady_clock::now();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    demo::Catalogue catalogue;
    httplib::Server server;
    demo::addRoutes(server, catalogue);
    const int port = server.bind_to_any_port("127.0.0.1");
    base::Worker listener;
    if (!listener.start("catalogue", [&](std::stop_token) { server.listen_after_bind(); })) {
        std::fprintf(stderr, "bench_shell: no thread for the catalogue's server\n");
        return 1;
    }
    const QByteArray host = QByteArray("127.0.0.1:") + QByteArray::number(port);
    qputenv("QUORVEL_CATALOGUE_HOST", host);
    qputenv("QUORVEL_DOWNLOAD_SERVICE_HOST", host);
    qputenv("QUORVEL_PLAYER_PAGE_ADDRESS", "http://" + host + "/cmp4/play.swf");
    qputenv("QUORVEL_BLANK_PAGE_ADDRESS", "http://" + host + "/cmp4/0.txt");
    (void)platform::createDirectory(platform::programDir() / "data");

    shell::prepareWebEngine();
    QApplication app(argc, argv);
    exui::applySkin(app);
    session = new listing::ListingSession;
    window = new shell::MainWindow;
    shell::loadMainWindow(*window, *session);
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
    const double fromMain =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - mainEntered).count();
    std::printf(
        "this process's start to the main window shown: %.0f ms (%.1f ms of it in main; "
        "the demo catalogue's libraries load with it: Quorvel's own start is measured on xcb)\n",
        secondsSinceProcessStart() * 1000, fromMain * 1000);

    idleQuorvel(port, "offscreen", "");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (window->songListView->rowCount() != 30) {  // the click's benchmark left out
        QTest::mouseClick(window->categoryButtons[1], Qt::LeftButton);
        waitForRows();
    }
    std::printf("a fill of the 30 rows shown: %.2f ms of CPU (median of 31; target: under 5 ms)\n",
                bench::medianFillCpuMs(*window, *session, 31));
    firstPreview();
    std::fflush(nullptr);
    onTheDesktop(port);
    server.stop();
    listener.join();
    (void)shell::onMainWindowDestroyed(*session);
    std::fflush(nullptr);
    std::_Exit(0);
}
