// Quorvel against the loopback demo catalogue, on the offscreen platform:
// the start of the process to the main window shown, a click on a category
// to all 30 rows shown, a preview from the click to its player page shown,
// and the resident size of an idle Quorvel (every process of it) before its
// first preview.
#include "browser/listing/listing_session.h"
#include "browser/shell/main_window.h"
#include "browser/shell/preview_window.h"
#include "browser/shell/startup.h"
#include "catalogue.h"
#include "exui/skin.h"
#include "platform/files.h"
#include "server.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

shell::MainWindow* window = nullptr;
listing::ListingSession* session = nullptr;

void waitForRows() {
    exui::ListView& list = *window->songListView;
    // Shown: the worker has ended and the list has drawn its last frame.
    while (session->workersRunning != 0 || list.rowCount() != 30 ||
           !list.viewport()->updatesEnabled())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents();
}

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

// The resident size of a process and all its descendants, in KiB.
long residentKiBOfTree(pid_t root) {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, long> resident;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("PPid:", 0) == 0) parents[pid] = std::stoi(line.substr(5));
            if (line.rfind("VmRSS:", 0) == 0) resident[pid] = std::stol(line.substr(6));
        }
    }
    long total = 0;
    for (const auto& [pid, kib] : resident) {
        for (pid_t p = pid; p > 1; p = parents.count(p) ? parents[p] : 0) {
            if (p == root) {
                total += kib;
                break;
            }
        }
    }
    return total;
}

// An idle Quorvel of the program folder: its whole resident size once it
// has settled after its start, before any preview.
void idleQuorvelResident(int port) {
    const std::string program = std::string(PROGRAM_FOLDER) + "/Quorvel";
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    setenv("QUORVEL_CATALOGUE_HOST", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
    long peak = 0;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peak = std::max(peak, residentKiBOfTree(pid));
    }
    std::printf(
        "idle Quorvel before its first preview, all its processes: %.1f MB resident "
        "(target: under 80 MB)\n",
        peak / 1024.0);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// From the click on "铃声试听" to the player page loaded in the preview.
void firstPreview() {
    QTest::mouseClick(window->categoryButtons[0], Qt::LeftButton);
    waitForRows();
    window->songListView->selectRow(4);
    const long before = residentKiBOfTree(getpid());
    QElapsedTimer timer;
    timer.start();
    window->songMenuItems[2]->trigger();
    QWebEngineView* browser = window->previewWindow->browser;
    bool loaded = false;
    if (browser != nullptr)
        QObject::connect(browser, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    while (!loaded && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf(
        "first preview, the click to its player page shown: %lld ms%s (target: within 1000 ms);"
        " the web engine added %.1f MB\n",
        static_cast<long long>(timer.elapsed()), loaded ? "" : " (NOT LOADED)",
        (residentKiBOfTree(getpid()) - before) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    const auto mainEntered = std::chrono::steady_clock::now();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    demo::Catalogue catalogue;
    httplib::Server server;
    demo::addRoutes(server, catalogue);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    qputenv("QUORVEL_CATALOGUE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(port));
    qputenv("QUORVEL_DOWNLOAD_SERVICE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(port));
    qputenv("QUORVEL_PLAYER_PAGE_ADDRESS",
            QByteArray("http://127.0.0.1:") + QByteArray::number(port) + "/cmp4/play.swf");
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
        "start of the process to the main window shown: %.0f ms (%.1f ms of it in main; "
        "target: under 150 ms)\n",
        secondsSinceProcessStart() * 1000, fromMain * 1000);

    idleQuorvelResident(port);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    firstPreview();
    server.stop();
    listener.join();
    shell::onMainWindowDestroyed(*session);
    std::fflush(nullptr);
    std::_Exit(0);
}
