// Download: fetches one file through the download engine and ends.
#include "downloader/form/downloader_window.h"
#include "exui/skin.h"
#include "log/download_log.h"
#include "platform/codepage.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window class that the desktop file names.
    QApplication::setApplicationName(QStringLiteral("Download"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel-download"));
    exui::applySkin(app);
    // The window shows itself in its place as the session begins.
    downloader::DownloaderWindow window;
    // The engine's lines, for a user or a bug report to find why a download
    // failed. The log lives as long as the process: the engine's thread may
    // outlast main.
    static auto* log =
        new downloader::DownloadLog(downloader::downloadLogFile(), downloader::debugRequested());
    window.engine.setLogSink(&downloader::DownloadLog::sink, log);
    // The program ends at once: the log's last lines go out first, within
    // a bound.
    window.endProgramWith = [](int code) {
        (void)log->flush(std::chrono::milliseconds(300));
        std::fflush(nullptr);
        std::_Exit(code);
    };
    // The arguments arrive split, in the system's UTF-8.
    std::vector<platform::Text> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(platform::utf8ToGbk(argv[i]));
    window.session.onDownloaderWindowCreated(arguments);
    const int code = app.exec();
    (void)log->flush(std::chrono::milliseconds(300));
    return code;
}
