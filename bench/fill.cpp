// Filling the song list of the main window with rows that a listing job's
// thread posts to the UI thread: the CPU time of the whole process (the job,
// the UI thread and Qt's own) and the wall time from the post to the rows
// drawn, for a page of 30 rows and for one of 60,000, a page's rows in one
// call beside the same rows put in one call per cell; and a page of 60,000 songs from its
// bytes to its rows drawn. On the offscreen platform unless QT_QPA_PLATFORM
// says otherwise.
#include "browser/listing/listing_parse.h"
#include "browser/listing/listing_session.h"
#include "browser/listing/window/main_window.h"
#include "catalogue.h"
#include "exui/skin.h"
#include "fill_cpu.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using bench::Fill;
using bench::fillOnce;
using bench::processCpuMs;

std::vector<demo::Song> demoSongs() {
    demo::Catalogue catalogue;
    std::vector<demo::Song> songs;
    for (const auto& code : demo::categoryCodes())
        for (const auto& song : catalogue.category(code)) songs.push_back(song);
    return songs;
}

// A listing page that lists count songs.
std::string pageOf(size_t count) {
    const std::vector<demo::Song> songs = demoSongs();
    demo::Catalogue catalogue;
    std::string page = catalogue.listingPage("最热铃声", {}, 1);
    std::string lines;
    for (size_t i = 0; i < count; ++i) {
        demo::Song song = songs[i % songs.size()];
        song.id = std::to_string(100000 + i);
        lines += demo::songMarkup(song) + "\n";
    }
    page.insert(page.find("</ul>"), lines);
    return page;
}

std::vector<listing::SongRow> rowsOf(size_t count) {
    demo::Catalogue catalogue;
    std::vector<demo::Song> songs;
    for (const auto& code : demo::categoryCodes())
        for (const auto& song : catalogue.category(code)) songs.push_back(song);
    std::vector<listing::SongRow> rows(count);
    for (size_t i = 0; i < count; ++i) {
        const demo::Song& song = songs[i % songs.size()];
        rows[i] = {platform::utf8ToGbk(song.name), platform::utf8ToGbk(song.singer),
                   platform::Text::fromGbkBytes(song.duration),
                   platform::Text::fromGbkBytes(song.playCount),
                   platform::Text::fromGbkBytes(song.id)};
    }
    return rows;
}

void report(shell::MainWindow& window, listing::ListingSession& session, size_t count, int runs,
            bool oneCallPerCell, const char* target) {
    const std::vector<listing::SongRow> rows = rowsOf(count);
    std::vector<Fill> fills;
    for (int i = 0; i < runs; ++i)
        fills.push_back(fillOnce(window, session, rows, {.oneCallPerCell = oneCallPerCell}));
    std::sort(fills.begin(), fills.end(), [](Fill a, Fill b) { return a.cpuMs < b.cpuMs; });
    const Fill median = fills[fills.size() / 2];
    std::printf(
        "fill of %zu rows, %s: %.2f ms of CPU (%.2f ms of it until the job goes on), "
        "%.2f ms from the post to drawn (median of %d)%s\n",
        count, oneCallPerCell ? "one call per cell" : "one call", median.cpuMs,
        median.handOverCpuMs, median.wallMs, runs, target);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    exui::applySkin(app);
    listing::ListingSession session;
    shell::MainWindow window;
    exui::ListView& list = *window.songListView;
    for (int width : {200, 80, 70, 95, 0}) list.insertColumn("column", width);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

    {
        // What one frame of the list costs by itself, with 30 rows in it.
        const std::vector<listing::SongRow> rows = rowsOf(30);
        (void)fillOnce(window, session, rows);
        std::vector<double> frames;
        for (int i = 0; i < 31; ++i) {
            const double cpu = processCpuMs();
            list.viewport()->repaint();
            frames.push_back(processCpuMs() - cpu);
        }
        std::sort(frames.begin(), frames.end());
        std::printf("one frame of the list with 30 rows, drawn again: %.2f ms of CPU (median)\n",
                    frames[frames.size() / 2]);
    }
    report(window, session, 30, 31, true, "");
    report(window, session, 30, 31, false, " (target: under 5 ms)");
    report(window, session, 2000, 3, true, "");
    report(window, session, 2000, 3, false, "");
    report(window, session, 60000, 3, false, " (target: under 2 s)");
    {
        const std::string page = pageOf(60000);
        const auto parseStart = std::chrono::steady_clock::now();
        const auto rows = listing::rowsOfPage(page);
        const double parsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - parseStart)
                .count();
        const Fill filled =
            fillOnce(window, session, rows.value_or(std::vector<listing::SongRow>{}));
        std::printf(
            "a page of %zu songs (%.1f MB): parsed in %.1f ms, its rows filled and drawn "
            "in %.1f ms (%.1f ms of CPU)\n",
            rows ? rows->size() : 0, static_cast<double>(page.size()) / 1e6, parsed, filled.wallMs,
            filled.cpuMs);
    }
    std::fflush(nullptr);
    return 0;
}
