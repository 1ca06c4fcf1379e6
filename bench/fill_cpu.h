// The CPU of a fill of the main window's song list, as bench_fill measures
// it: a listing worker's thread hands the rows over to the UI thread in one
// call and the list draws them; the whole process's CPU from the worker's
// first call to the list drawn with every row. Unlike bench_fill, it starts
// once the emptied list has been drawn, as it has in the program while the
// page is fetched, so that the frame of the emptying is not counted.
#pragma once

#include "browser/listing/listing_session.h"
#include "browser/shell/main_window.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

namespace bench {

inline double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The median over `fills` fills of the rows the list shows now, each into
// the emptied list. The list ends with the same rows.
inline double medianFillCpuMs(shell::MainWindow& window, listing::ListingSession& session,
                              int fills) {
    exui::ListView& list = *window.songListView;
    std::vector<listing::SongRow> rows(static_cast<size_t>(list.rowCount()));
    for (size_t row = 0; row < rows.size(); ++row)
        for (int column = 1; column <= listing::kSongColumns; ++column)
            rows[row][static_cast<size_t>(column - 1)] =
                list.cell(static_cast<int>(row) + 1, column);
    std::vector<double> cpu;
    for (int i = 0; i < fills; ++i) {
        list.deleteAllRows();
        while (!list.viewport()->updatesEnabled()) QCoreApplication::processEvents();
        QTest::qWait(30);
        const uint64_t generation = ++session.generation;
        const double start = processCpuMs();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            window.songList(session, generation)->appendRows(rows);
            done = true;
            // Wakes the UI thread's wait below.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
        while (!done || !list.viewport()->updatesEnabled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        worker.join();
        cpu.push_back(processCpuMs() - start);
    }
    std::sort(cpu.begin(), cpu.end());
    return cpu.empty() ? 0 : cpu[cpu.size() / 2];
}

}  // namespace bench
