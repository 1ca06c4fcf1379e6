// The 我的铃声 window over a folder of 2,000 ringtones, on the offscreen
// platform: from making the window to its first painted screen of rows
// (target: under 300 ms), and, while the durations are read on their
// thread, how long it takes to read them all and the longest wait of the UI
// thread's 10 ms timer meanwhile. Over a folder of 100,000 files: a file
// that comes, and a download's record renamed over the old one, each to its
// row shown, with the longest wait of the UI thread's timer (target: no
// wait over 50 ms), and the memory the window holds for them (target: at
// most 100 MB).
#include "audio_fixtures.h"
#include "browser/ringtones/window/ringtones_window.h"
#include "exui/skin.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
        while (!window->folder().scanned())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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

constexpr int kManyFiles = 100'000;

// The process's resident memory now, in bytes.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// The folder of 100,000 files, made at the first use: empty files, each a
// row the probe reads at once, and one download under way.
const fs::path& largeFolder() {
    static const fs::path large = [] {
        const fs::path made = folder.parent_path() / "large";
        fs::create_directories(made);
        for (int i = 0; i < kManyFiles; ++i)
            testsupport::writeBytes(made / ("铃声 " + std::to_string(i) + ".mp3"), "");
        testsupport::writeBytes(made / ".download.mp3.xltd", std::string(430, 'z'));
        return made;
    }();
    return large;
}

std::string recordText(uint64_t done) {
    return "quorvel-resume 1\naddress 3 x/y\nvalidator 1 v\ntotal 1000\ndone 0 " +
           std::to_string(done) + "\nend\n";
}

// From a change in the folder to its row shown, the longest wait of the UI
// thread's 10 ms timer meanwhile.
void aChangeAmong100000Files(benchmark::State& state) {
    const fs::path& large = largeFolder();
    const double before = residentBytes();
    auto window = std::make_unique<shell::RingtonesWindow>(nullptr, large);
    window->show();
    while (!window->folder().scanned() ||
           window->folder().rows().size() < static_cast<size_t>(kManyFiles))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The durations of the files are all read first: the benchmark times a
    // change alone.
    auto unread = [&] {
        for (const ringtones::Row& row : window->folder().rows())
            if (row.kind == ringtones::RowKind::ringtone && !row.probe) return true;
        return false;
    };
    while (unread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // What the window holds for the rows, their durations read.
    state.counters["window_MB"] = (residentBytes() - before) / 1e6;
    qint64 longest = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        QElapsedTimer timer;
        timer.start();
        qint64 last = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = timer.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start(10);
        std::function<bool()> shown;
        if (state.range(0) == 0) {
            // A new file.
            const fs::path added = large / ("新 " + std::to_string(round) + ".mp3");
            testsupport::writeBytes(added, "");
            shown = [&, added] { return window->folder().find(added).has_value(); };
        } else {
            // The engine's record renamed over the old one.
            const uint64_t done = static_cast<uint64_t>(round % 900) + 50;
            testsupport::writeBytes(large / ".download.mp3.xltd.rec.new", recordText(done));
            fs::rename(large / ".download.mp3.xltd.rec.new", large / ".download.mp3.xltd.rec");
            shown = [&, done] {
                const auto row = window->folder().find(large / ".download.mp3.xltd");
                return row && window->folder().rows()[*row].progress &&
                       window->folder().rows()[*row].progress->done == done;
            };
        }
        while (!shown()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, timer.elapsed() - last);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["longest_ui_wait_ms"] = static_cast<double>(longest);
    window.reset();
}
BENCHMARK(aChangeAmong100000Files)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"record"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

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
