// Songs of the user's own, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise:
// - a click on 添加歌曲… in 我的铃声 to Qt's file chooser shown;
// - a drop on 我的铃声 to the maker's waveform shown, for two 5-minute MP3s
//   (48 kHz and 44.1 kHz) and for a 5-minute 1080p H.264 video with AAC
//   sound, beside the ffmpeg
//   command decoding only that sound (`ffmpeg -vn -i FILE -f null -`), five
//   of each in turn, medians;
// - the peak resident size (by GNU time) of a second Quorvel that hands its file to the
//   first over the session bus and ends (run under dbus-run-session: this
//   program is the first Quorvel).
#include "browser/ringtone_maker/window/maker_window.h"
#include "browser/ringtone_maker/window/song_files.h"
#include "browser/ringtones/song_file.h"
#include "browser/ringtones/window/ringtones_window.h"
#include "browser/shell/single_instance.h"
#include "program_run.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Finished {
    bool ok = false;
    long peakKiB = 0;
    double seconds = 0;
};

// Runs a program to its end, its output to /dev/null, while this one's
// events go on.
Finished run(const std::vector<std::string>& arguments) {
    const auto start = Clock::now();
    const testsupport::ProgramEnd end =
        testsupport::runToItsEnd(arguments, "/dev/null", [] { QTest::qWait(1); });
    return {end.ok(), end.peakKiB, since(start)};
}

bool waitFor(const std::function<bool()>& done, int ms) {
    const auto start = Clock::now();
    while (!done()) {
        if (since(start) * 1000 > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

shell::MakerWindow* openMaker() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* maker = qobject_cast<shell::MakerWindow*>(widget); maker && maker->isVisible())
            return maker;
    return nullptr;
}

void closeMakers() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<shell::MakerWindow*>(widget)) widget->close();
    (void)waitFor([] { return openMaker() == nullptr; }, 10000);
}

// A drop of the file on the list of 我的铃声 to the maker's waveform shown.
double dropToWaveform(shell::RingtonesWindow& window, const fs::path& song) {
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 QByteArray::fromStdString(ringtones::fileAddress(song)));
    const QPoint at = window.list->viewport()->rect().center();
    const QPoint point = window.list->viewport()->mapTo(&window, at);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    const auto start = Clock::now();
    QApplication::sendEvent(&window, &enter);
    QApplication::sendEvent(&window, &drop);
    shell::MakerWindow* maker = nullptr;
    if (!waitFor(
            [&] {
                maker = openMaker();
                return maker != nullptr && maker->loaded();
            },
            120000)) {
        std::fprintf(stderr, "songs: maker %p loaded %d status %s after %.1f s\n", (void*)maker,
                     maker ? maker->loaded() : 0,
                     maker ? maker->statusText().toLocal8Bit().constData() : "", since(start));
        if (auto* box = window.findChild<QMessageBox*>())
            std::fprintf(stderr, "songs: %s\n", box->text().toLocal8Bit().constData());
        return -1;
    }
    // The waveform drawn once.
    maker->waveform->repaint();
    const double took = since(start);
    closeMakers();
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path work =
        fs::temp_directory_path() / ("quorvel-bench-songs-" + std::to_string(::getpid()));
    fs::create_directories(work / "folder");
    // Files made before (QUORVEL_BENCH_SONGS, a folder with song.mp3,
    // cd.mp3 and video.mp4) save making them again. The first MP3 is at
    // 48 kHz, which the maker resamples; the second at a CD's 44.1 kHz.
    const QByteArray made = qgetenv("QUORVEL_BENCH_SONGS");
    const fs::path from = made.isEmpty() ? work : fs::path(made.toStdString());
    const fs::path mp3 = from / "song.mp3", cd = from / "cd.mp3", video = from / "video.mp4";
    const std::string tone = "sine=frequency=440:sample_rate=48000:duration=300";
    const auto make = [&] {
        return run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", tone, "-ac",
                    "2", "-c:a", "libmp3lame", "-b:a", "320k", mp3.string()})
                   .ok &&
               run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", tone, "-ac",
                    "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "320k", cd.string()})
                   .ok &&
               run({"ffmpeg",      "-nostdin", "-v",
                    "error",       "-y",       "-f",
                    "lavfi",       "-i",       "testsrc2=size=1920x1080:rate=25:duration=300",
                    "-f",          "lavfi",    "-i",
                    tone,          "-ac",      "2",
                    "-c:v",        "libx264",  "-preset",
                    "ultrafast",   "-crf",     "23",
                    "-pix_fmt",    "yuv420p",  "-c:a",
                    "aac",         "-b:a",     "192k",
                    video.string()})
                   .ok;
    };
    if (made.isEmpty() && !make()) {
        std::fprintf(stderr, "songs: ffmpeg could not make the files\n");
        return 1;
    }
    std::printf("video: %.0f MB\n", double(fs::file_size(video)) / 1e6);

    shell::RingtonesWindow window(nullptr, work / "folder");
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);

    // The click to the chooser shown.
    {
        const auto start = Clock::now();
        QTest::mouseClick(window.addSongsButton, Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        const bool shown = waitFor(
            [&] {
                dialog = window.findChild<QFileDialog*>();
                return dialog != nullptr && dialog->isVisible();
            },
            10000);
        if (shown) dialog->repaint();
        std::printf("添加歌曲… to the chooser shown: %.1f ms\n",
                    shown ? since(start) * 1000 : -1.0);
        if (dialog) dialog->reject();
    }

    // Five drops of each, in turn with ffmpeg's decode; the first drop of the
    // run (the first maker window, the decoder's tables made) is said apart.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    for (const fs::path& song : {mp3, cd, video}) {
        std::vector<double> ours, theirs;
        for (int i = 0; i < 5; ++i) {
            ours.push_back(dropToWaveform(window, song));
            theirs.push_back(run({"ffmpeg", "-nostdin", "-v", "error", "-vn", "-i", song.string(),
                                  "-f", "null", "-"})
                                 .seconds);
        }
        std::printf(
            "%s: drop to waveform %.3f s, ffmpeg -vn -f null %.3f s: %.2fx, medians of 5 in turn "
            "(the first drop %.3f s; target: at most 1.2x)\n",
            song.filename().c_str(), median(ours), median(theirs), median(ours) / median(theirs),
            ours.front());
    }

    // The second Quorvel, which hands its file on and ends.
    shell::SingleInstance instance;
    if (instance.claim({}) != shell::SingleInstance::Start::first) {
        std::printf("second instance: no session bus of its own (run under dbus-run-session)\n");
    } else {
        int opened = 0;
        instance.onOpen = [&](const auto& places) { opened += int(places.size()); };
        // Through GNU time, a small process of its own: a child spawned from
        // this one counts this one's pages in its peak until it execs.
        const fs::path peak = work / "peak";
        const Finished second =
            run({"/usr/bin/time", "-f", "%M", "-o", peak.string(), QUORVEL, mp3.string()});
        (void)waitFor([&] { return opened > 0; }, 10000);
        std::ifstream in(peak);
        long peakKiB = -1;
        in >> peakKiB;
        std::printf("second instance: %s in %.0f ms, peak resident %ld KiB, %d file handed on\n",
                    second.ok ? "ended with 0" : "failed", second.seconds * 1000, peakKiB, opened);
    }
    std::error_code error;
    fs::remove_all(work, error);
    return 0;
}
