// The 我的铃声 window over a folder of 2,000 ringtones, on the offscreen
// platform: from making the window to its first painted screen of rows
// (target: under 300 ms), and, while the durations are read on their
// thread, how long it takes to read them all and the longest wait of the UI
// thread's 10 ms timer meanwhile.
#include "audio_fixtures.h"
#include "browser/shell/ringtones_window.h"
#include "exui/skin.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRingtones = 2000;
fs::path folder;

// Notes the first paint of the list's viewport once it has rows.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(const QAbstractItemModel& model) : model_(model) {}
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && model_.rowCount() > 0) painted = true;
        return false;
    }

private:
    const QAbstractItemModel& model_;
};

void openToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<shell::RingtonesWindow>(nullptr, folder);
        PaintWatch watch(window->table());
        window->list->viewport()->installEventFilter(&watch);
        window->show();
        while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (window->table().rowCount() != kRingtones) state.SkipWithError("rows missing");
        window.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(openToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void allDurationsRead(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<shell::RingtonesWindow>(nullptr, folder);
        window->show();
        // The UI thread's timer, ticking every 10 ms: its longest wait is
        // how long the window could not answer.
        qint64 last = timer.elapsed(), longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = timer.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start(10);
        auto unread = [&] {
            for (const ringtones::Row& row : window->folder().rows())
                if (!row.probe) return true;
            return false;
        };
        while (unread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // Read, not given up on: without the maker's module every file would
        // come back unreadable at once.
        for (const ringtones::Row& row : window->folder().rows())
            if (row.probe && row.probe->kind != maker::AudioKind::audio) {
                state.SkipWithError("a ringtone's duration was not read");
                break;
            }
        state.counters["longest_ui_wait_ms"] = static_cast<double>(longest);
        window.reset();
    }
}
BENCHMARK(allDurationsRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::TemporaryFolder temporary;
    folder = temporary.path() / "ringtones";
    fs::create_directories(folder);
    // One second of MP3, copied under 2,000 names with their own times.
    const fs::path tone = temporary.path() / "tone.mp3";
    if (!testsupport::makeTone(tone, 1)) {
        std::fprintf(stderr, "bench_ringtones: ffmpeg could not make the fixture\n");
        return 1;
    }
    const std::string bytes = testsupport::readBytes(tone);
    for (int i = 0; i < kRingtones; ++i) {
        const fs::path path = folder / ("铃声 " + std::to_string(i) + ".mp3");
        testsupport::writeBytes(path, bytes);
        const struct timespec times[2] = {{1'700'000'000 + i, 0}, {1'700'000'000 + i, 0}};
        (void)::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    QApplication app(argc, argv);
    exui::applySkin(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
