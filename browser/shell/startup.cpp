#include "browser/shell/startup.h"

#include "browser/listing/listing_state.h"
#include "browser/shell/main_window.h"
#include "browser/shell/navigation.h"
#include "browser/shell/preview_window.h"
#include "browser/shell/song_actions.h"
#include "exui/skin.h"
#include "exui/ui_thread.h"
#include "platform/files.h"
#include "platform/settings.h"

#include <QApplication>
#include <QLoggingCategory>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace shell {

platform::Text downloadDir() { return platform::programDir() + "/铃声下载目录"; }

void onMainWindowCreated(MainWindow& window) {
    const platform::Text directory = downloadDir();
    if (!platform::isDirectory(directory)) (void)platform::createDirectory(directory);

    exui::ListView& list = *window.songListView;
    list.insertColumn(" 歌曲名称", 200);
    list.insertColumn(" 歌手", 80);
    list.insertColumn(" 时长", 70);
    list.insertColumn(" 试听次数", 95);
    list.insertColumn(" 下载地址", 0);
    list.refresh();

    window.previewWindow = new PreviewWindow(&window);

    listing::setListingUrls(platform::setting(platform::Setting::catalogueHost));
    listing::currentPage = 1;
}

void loadMainWindow(MainWindow& window) {
    connectNavigation(window);
    connectSongActions(window);
    onMainWindowCreated(window);
}

void onMainWindowDestroyed() { (void)platform::deleteFile(listing::cacheFilePath()); }

void programEnd() { listing::releaseListingUrls(); }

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
    exui::applySkin(app);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { exui::markUiClosing(); });

    // The window lives to the end of the process: listing workers that are
    // still running when it closes are not waited for, and end with the process.
    auto* window = new MainWindow;
    window->onClosed = [] { QCoreApplication::quit(); };
    loadMainWindow(*window);
    window->show();
    const int code = app.exec();

    exui::markUiClosing();
    onMainWindowDestroyed();
    programEnd();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace shell
