// The CPU of a fill of the main window's song list: a listing job's thread
// posts the rows to the UI thread, which puts them into the list, and the
// list draws them; the whole process's CPU (the job, the UI thread and Qt's
// own) from the post to the list drawn with every row; and the wait for a
// listing's rows shown. bench_fill, bench_shell and its driver share them.
#pragma once

#include "base/worker.h"
#include "browser/listing/listing_session.h"
#include "browser/listing/window/main_window.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace bench {

inline double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Fill {
    double cpuMs;
    double handOverCpuMs;  // up to the worker's post
    double wallMs;
};

struct FillWay {
    // The emptied list drawn before the fill begins, as it is in the program
    // while the page is fetched; else the frame of the emptying, still to
    // come, is counted with the fill.
    bool emptiedListDrawnFirst = false;
    // The rows put into the list one call per cell.
    bool oneCallPerCell = false;
};

// Until the list is shown with `rows` rows: every listing worker has ended
// and the list has drawn its last frame.
inline void waitForRowsShown(shell::MainWindow& window, const listing::ListingSession& session,
                             int rows = 30) {
    exui::ListView& list = *window.songListView;
    while (session.workersRunning != 0 || list.rowCount() != rows ||
           !list.viewport()->updatesEnabled())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents();
}

// One fill of the emptied list, from the worker's first call to the list
// drawn with every row.
inline Fill fillOnce(shell::MainWindow& window, listing::ListingSession& session,
                     const std::vector<listing::SongRow>& rows, FillWay way = {}) {
    exui::ListView& list = *window.songListView;
    list.deleteAllRows();
    while (!list.viewport()->updatesEnabled()) QCoreApplication::processEvents();
    if (way.emptiedListDrawnFirst)
        QTest::qWait(30);
    else
        QCoreApplication::processEvents();
    const uint64_t generation = ++session.generation;
    const double cpu = processCpuMs();
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> done{false};
    std::atomic<double> handedOverCpu{0};
    // As a listing job hands its rows over: posted once from its thread, and
    // put into the list on the UI thread.
    base::Worker worker;
    const bool started = worker.start("listing-job", [&](std::stop_token) {
        window.post([&] {
            const auto songs = window.songList(session, generation);
            if (way.oneCallPerCell)
                songs->listing::SongList::appendRows(rows);
            else
                songs->appendRows(rows);
            done = true;
        });
        handedOverCpu = processCpuMs();
    });
    if (!started) {
        std::printf("  (no thread for the listing job: no fill)\n");
        return {};
    }
    // Waits for events without spinning, so that the time counted is the
    // fill's own.
    while (!done || !list.viewport()->updatesEnabled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    worker.join();
    const Fill result{
        processCpuMs() - cpu, handedOverCpu - cpu,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count()};
    if (list.rowCount() != static_cast<int>(rows.size()))
        std::printf("  (the list holds %d rows, not %zu)\n", list.rowCount(), rows.size());
    return result;
}

// The median CPU over `fills` fills of the rows the list shows now, each
// into the emptied list once it has been drawn. The list ends with the same
// rows, of no listing.
inline double medianFillCpuMs(shell::MainWindow& window, listing::ListingSession& session,
                              int fills) {
    exui::ListView& list = *window.songListView;
    std::vector<listing::SongRow> rows(static_cast<size_t>(list.rowCount()));
    for (size_t row = 0; row < rows.size(); ++row)
        for (int column = 1; column <= listing::kSongColumns; ++column)
            rows[row][static_cast<size_t>(column - 1)] =
                list.cell(static_cast<int>(row) + 1, column);
    std::vector<double> cpu;
    for (int i = 0; i < fills; ++i)
        cpu.push_back(fillOnce(window, session, rows, {.emptiedListDrawnFirst = true}).cpuMs);
    std::sort(cpu.begin(), cpu.end());
    return cpu.empty() ? 0 : cpu[cpu.size() / 2];
}

}  // namespace bench
