// The main window against the loopback demo catalogue, on the offscreen
// platform: from a click on a category to all 30 rows shown, and from the
// start of the process to the main window shown.
#include "browser/listing/listing_session.h"
#include "browser/shell/main_window.h"
#include "browser/shell/startup.h"
#include "catalogue.h"
#include "exui/skin.h"
#include "platform/files.h"
#include "server.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTest>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

namespace {

shell::MainWindow* window = nullptr;
listing::ListingSession* session = nullptr;

void clickToRowsShown(benchmark::State& state) {
    exui::Button* button = window->categoryButtons[1];
    for (auto _ : state) {
        QTest::mouseClick(button, Qt::LeftButton);
        exui::ListView& list = *window->songListView;
        // Shown: the worker has ended and the list has drawn its last frame.
        while (session->workersRunning != 0 || list.rowCount() != 30 ||
               !list.viewport()->updatesEnabled())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents();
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
    std::printf("start of the process to the main window shown: %.0f ms (%.1f ms of it in main)\n",
                secondsSinceProcessStart() * 1000, fromMain * 1000);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.stop();
    listener.join();
    shell::onMainWindowDestroyed(*session);
    std::fflush(nullptr);
    std::_Exit(0);
}
