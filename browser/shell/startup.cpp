#include "browser/shell/startup.h"

#include "browser/listing/settings.h"
#include "browser/listing/window/links.h"
#include "browser/listing/window/main_window.h"
#include "browser/listing/window/navigation.h"
#include "browser/listing/window/preview_window.h"
#include "browser/listing/window/song_menu.h"
#include "browser/ringtone_maker/window/song_files.h"
#include "browser/ringtones/window/ringtones_window.h"
#include "browser/shell/single_instance.h"
#include "exui/placement.h"
#include "exui/skin.h"
#include "platform/files.h"
#include "platform/places.h"

#include <QApplication>
#include <QLoggingCategory>

#include <unistd.h>

#include <memory>
#include <vector>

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
    connectSongMenu(window, session);
    connectLinks(window);
    connectRingtonesWindow(window);
    connectSongFiles(window);
    onMainWindowCreated(window, session);
}

bool onMainWindowDestroyed(listing::ListingSession& session) {
    // The jobs first: one still running could write the file again.
    const bool stopped = session.stopListings(kListingsStopPatience);
    (void)platform::deleteFile(session.cacheFile);
    return stopped;
}

namespace {

// Notices of the web engine and of Qt Quick that only say that there is no
// OpenGL, which is how Quorvel runs: dropped; every other message goes on.
QtMessageHandler passOn = nullptr;

void dropNoticesOfNoOpenGl(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    static const QLatin1String notices[] = {
        QLatin1String("QXcbIntegration: Cannot create platform OpenGL context"),
        QLatin1String("WebEngineContext used before QtWebEngineCore::initialize()"),
        QLatin1String("No suitable graphics backend found"),
    };
    if (type == QtWarningMsg)
        for (const QLatin1String& notice : notices)
            if (message.startsWith(notice)) return;
    if (passOn) passOn(type, context, message);
}

}  // namespace

void prepareWebEngine() {
    // No OpenGL at all: on X11, asking GLX or EGL anything loads Mesa's
    // software driver with LLVM (some 50 MB), and the web engine would make
    // a shared GL context at start-up. The preview's page is drawn by Qt
    // Quick's software renderer and composited in software by Chromium,
    // which then runs no GPU process (the web view's module chooses the
    // software renderer when it loads). A user's own choice of GL
    // integration stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // What the web engine would ask for itself if it were loaded with the
    // program; it comes later, with the first preview, and finds it set.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox cannot start as root: it is turned off then, and
    // only then.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // One renderer process for the one page the preview shows, the audio
    // service on a thread of the program rather than a process of its own,
    // and no zygote for unsandboxed children, which start straight away.
    // Without a sandbox, the zygote that forks sandboxed children serves
    // nothing either.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool sandboxed = !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") &&
                           !flags.contains("--no-sandbox");
    std::vector<const char*> wanted = {"--disable-gpu", "--renderer-process-limit=1",
                                       "--no-unsandboxed-zygote"};
    if (!flags.contains("--disable-features"))
        wanted.push_back("--disable-features=AudioServiceOutOfProcess");
    if (!sandboxed) wanted.push_back("--no-zygote");
    for (const char* flag : wanted)
        if (!flags.contains(flag)) flags += QByteArray(flags.isEmpty() ? "" : " ") + flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (passOn == nullptr) passOn = qInstallMessageHandler(dropNoticesOfNoOpenGl);
}

int runQuorvel(int argc, char** argv) {
    prepareWebEngine();
    QApplication app(argc, argv);
    // The window class that the desktop file names, however the program was started.
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    exui::applySkin(app);

    // The files named open the maker; a Quorvel already running takes them.
    const StartRequest request = requestOfArguments(argc, argv);
    SingleInstance instance;
    if (instance.claim(request) == SingleInstance::Start::handedOn) return 0;

    auto session = std::make_unique<listing::ListingSession>();
    auto window = std::make_unique<MainWindow>();
    window->onClosed = [] { QCoreApplication::quit(); };
    loadMainWindow(*window, *session);
    exui::placeWhereItFits(*window);
    window->show();
    instance.onOpen = [&window](const auto& handed) { openStartPlaces(*window, handed); };
    instance.onAddSongs = [&window] { chooseSongsOver(*window); };
    if (!request.places.empty()) openStartPlaces(*window, request.places);
    if (request.addSongs) chooseSongsOver(*window);
    const int code = app.exec();

    if (!onMainWindowDestroyed(*session)) {
        // A job that has not stopped in time still holds the session and may
        // post to the window: both stay for it to the end of the process.
        (void)session.release();
        (void)window.release();
    }
    return code;
}

}  // namespace shell
