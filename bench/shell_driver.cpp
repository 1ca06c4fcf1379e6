// The main window of Quorvel driven on the display it is started on (the
// xcb platform under Xvfb with openbox, by bench_shell), reporting the size
// of its own process tree: idle with its rows, with the preview shown, 10 s
// after the preview was closed, and a Space on a song to its sound; and the
// CPU of a fill of its 30 rows. A program of its own, so that what the bench
// links (the demo catalogue, FFmpeg) is not counted.
#include "browser/listing/listing_session.h"
#include "browser/listing/window/main_window.h"
#include "browser/listing/window/preview_window.h"
#include "browser/shell/startup.h"
#include "exui/skin.h"
#include "fill_cpu.h"
#include "platform/files.h"
#include "tree_size.h"

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using bench::describe;
using bench::largestOver;
using bench::sizeOfTree;
using bench::TreeSize;

namespace {

// Told when the preview's page has loaded. The view comes from the web view's
// module, which the driver does not link, as Quorvel does not: it is
// connected by its signal's name.
class LoadWatch : public QObject {
    Q_OBJECT
public:
    bool loaded = false;
public slots:
    void finished(bool ok) { loaded = ok; }
};

shell::MainWindow* window = nullptr;
listing::ListingSession* session = nullptr;

void waitForRows() { bench::waitForRowsShown(*window, *session); }

int drivenOnDesktop() {
    QApplication::processEvents();
    QTest::mouseClick(window->categoryButtons[0], Qt::LeftButton);
    waitForRows();
    std::printf("  a fill of its 30 rows: %.2f ms of CPU (median of 31; target: under 5 ms)\n",
                bench::medianFillCpuMs(*window, *session, 31));
    // The fills left rows of no listing: the category is listed again, so
    // that its songs are the ones the song actions find.
    QTest::mouseClick(window->categoryButtons[0], Qt::LeftButton);
    waitForRows();
    QTest::qWait(2000);
    std::printf("  main window idle, with its rows: %s\n",
                describe(largestOver(getpid(), 10)).c_str());

    window->songListView->selectRow(5);
    window->songMenuItems[2]->trigger();
    LoadWatch watch;
    if (QWidget* browser = window->previewWindow->browser)
        QObject::connect(browser, SIGNAL(loadFinished(bool)), &watch, SLOT(finished(bool)));
    bool& loaded = watch.loaded;
    QElapsedTimer timer;
    timer.start();
    while (!loaded && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    TreeSize shown;
    for (int i = 0; i < 30; ++i) {  // the page plays: 3 s
        QTest::qWait(100);
        const TreeSize now = sizeOfTree(getpid());
        shown.residentKiB = std::max(shown.residentKiB, now.residentKiB);
        shown.proportionalKiB = std::max(shown.proportionalKiB, now.proportionalKiB);
        shown.processes = std::max(shown.processes, now.processes);
    }
    std::printf("  the preview shown%s, its page playing: %s (target: under 250 MB resident)\n",
                loaded ? "" : " (NOT LOADED)", describe(shown).c_str());

    window->previewWindow->close();
    QTest::qWait(10000);
    std::printf("  10 s after the preview was closed: %s (target: idle + 30 MB)\n",
                describe(sizeOfTree(getpid())).c_str());

    // Space on a song to its sound: the player has taken the first samples.
    exui::ListView& list = *window->songListView;
    list.selectRow(3);
    list.setFocus();
    timer.restart();
    QTest::keyClick(&list, Qt::Key_Space);
    QMediaPlayer* player = nullptr;
    bool sounding = false;
    while (!sounding && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (player == nullptr) player = window->findChild<QMediaPlayer*>();
        sounding = player != nullptr && player->playbackState() == QMediaPlayer::PlayingState &&
                   player->position() > 0;
    }
    if (sounding)
        std::printf("  Space on a song to its sound: %lld ms (target: under 500 ms)\n",
                    static_cast<long long>(timer.elapsed()));
    else
        std::printf("  Space on a song to its sound: NO SOUND within 5 s%s\n",
                    player == nullptr ? " (no player)" : "");
    QTest::keyClick(&list, Qt::Key_Escape);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    (void)platform::createDirectory(platform::programDir() / "data");
    shell::prepareWebEngine();
    QApplication app(argc, argv);
    exui::applySkin(app);
    session = new listing::ListingSession;
    window = new shell::MainWindow;
    shell::loadMainWindow(*window, *session);
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
    const int code = drivenOnDesktop();
    (void)shell::onMainWindowDestroyed(*session);
    std::fflush(nullptr);
    std::_Exit(code);
}

#include "shell_driver.moc"
