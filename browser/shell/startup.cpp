#include "browser/shell/startup.h"

#include "browser/listing/settings.h"
#include "browser/shell/links.h"
#include "browser/shell/main_window.h"
#include "browser/shell/navigation.h"
#include "browser/shell/preview_window.h"
#include "browser/shell/ringtones_window.h"
#include "browser/shell/song_menu.h"
#include "exui/skin.h"
#include "exui/ui_thread.h"
#include "platform/files.h"
#include "platform/places.h"

#include <QApplication>
#include <QLoggingCategory>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace shell {

void onMainWindowCreated(MainWindow& window, listing::ListingSession& session) {
    const platform::Places& places = platform::places();
    const std::filesystem::path directory = places.downloadDir;
    if (places.inProgramFolder) {
        if (!platform::isDirectory(directory)) (void)platform::createDirectory(directory);
    } else {
        // The user's folders, which may not exist yet.
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        std::filesystem::create_directories(places.listingCacheFile.parent_path(), error);
    }

    exui::ListView& list = *window.songListView;
    list.insertColumn(" 歌曲名称"_gbk, 200);
    list.insertColumn(" 歌手"_gbk, 80);
    list.insertColumn(" 时长"_gbk, 70);
    list.insertColumn(" 试听次数"_gbk, 95);
    list.insertColumn(" 下载地址"_gbk, 0);
    list.refresh();

    window.previewWindow = new PreviewWindow(&window);

    session.setListingUrls(listing::setting(listing::Setting::catalogueHost));
    session.currentPage = 1;
}

void loadMainWindow(MainWindow& window, listing::ListingSession& session) {
    if (session.cacheFile.empty()) session.cacheFile = platform::listingCacheFile();
    connectNavigation(window, session);
    connectSongMenu(window);
    connectLinks(window);
    connectRingtonesWindow(window);
    onMainWindowCreated(window, session);
}

void onMainWindowDestroyed(const listing::ListingSession& session) {
    (void)platform::deleteFile(session.cacheFile);
}

void prepareWebEngine() {
    // The embedded browser shares its GL contexts, and Chromium's sandbox
    // cannot start as root: it is turned off then, and only then.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

void runQuorvel(int argc, char** argv) {
    prepareWebEngine();
    QApplication app(argc, argv);
    // The window class that the desktop file names, however the program was started.
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    exui::applySkin(app);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { exui::markUiClosing(); });

    // The session and the window live to the end of the process: listing
    // workers that are still running when it closes are not waited for, and
    // end with the process.
    auto* session = new listing::ListingSession;
    auto* window = new MainWindow;
    window->onClosed = [] { QCoreApplication::quit(); };
    loadMainWindow(*window, *session);
    window->show();
    const int code = app.exec();

    exui::markUiClosing();
    onMainWindowDestroyed(*session);
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace shell
