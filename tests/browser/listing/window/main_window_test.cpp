// The main window against a loopback catalogue: its controls at the start, the
// rows it fills, the busy state and the empty list's texts, and closing it.
// The navigation's clicks are in navigation_test.cpp.
#include "browser/listing/window/main_window.h"
#include "base/worker.h"
#include "browser/listing/listing_worker.h"
#include "browser/listing/settings.h"
#include "browser/listing/window/preview_window.h"
#include "browser/shell/startup.h"
#include "catalogue.h"
#include "event_wait.h"
#include "exui/qtext.h"
#include "held_answer.h"
#include "loopback_server.h"
#include "main_window_fixture.h"
#include "message_box_watcher.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/places.h"
#include "server.h"

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

using platform::Text;
using shell::MainWindow;
using namespace platform::literals;
namespace fs = std::filesystem;

using testsupport::text;

// Clicks the main window's controls and reads the outcome from the widgets, the session's page and
// worker state, and the cache file on disk. Qt Test calls init and cleanup around each test
// function, so each one gets its own opening of the window, on the one server that initTestCase
// starts. A click only starts a listing on a worker: a test waits for the workers before it reads
// results, and checks made straight after a click see the loading state. Tests that change the
// listing addresses or the HTTP limits put them back themselves.
class MainWindowTest : public QObject, protected testsupport::MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { startCatalogue(); }

    void init() { openMainWindow(); }

    void cleanup() { closeMainWindow(); }

    void startsEmptyWithItsColumnsAndDisabledPageButtons() {
        MainWindow& w = *window_;
        QCOMPARE(w.windowTitle(),
                 text("Quorvel1.0 - Zentora(") +
                     exui::qstr(listing::setting(listing::Setting::makerSiteAddress)) + ")");
        // Five columns have titles but only four have an expected width: the fifth, index 4, is
        // hidden.
        QCOMPARE(w.songListView->columnCount(), 5);
        const Text titles[] = {" 歌曲名称"_gbk, " 歌手"_gbk, " 时长"_gbk, " 试听次数"_gbk,
                               " 下载地址"_gbk};
        const int widths[] = {200, 80, 70, 95};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w.songListView->headerItem()->text(i), text(titles[i]));
        for (int i = 0; i < 4; ++i) QCOMPARE(w.songListView->columnWidth(i), widths[i]);
        QVERIFY(w.songListView->isColumnHidden(4));
        QCOMPARE(w.songListView->rowCount(), 0);
        QVERIFY(!w.previousPageButton->isEnabled());
        QVERIFY(!w.nextPageButton->isEnabled());
        for (auto* b : w.categoryButtons) QVERIFY(b->isEnabled());
        QVERIFY(w.searchButton->isEnabled());
        QVERIFY(w.aboutButton->isEnabled() && w.latestVersionButton->isEnabled());
        QVERIFY(w.loadingNotice->isHidden());
        QVERIFY(w.previewWindow != nullptr && !w.previewWindow->isVisible());
        QCOMPARE(session_->currentPage.load(), 1);
        QCOMPARE(session_->currentCategory.load(), 0);
        QVERIFY(platform::isDirectory(platform::downloadDir()));
        // Rows count from 1 in this list, so -1 stands for no selection and can't be mistaken for
        // a row.
        QCOMPARE(w.songListView->selectedRow(), -1);
    }

    void itsCaptionBarMinimisesTheWindow() {
        QToolButton* minimise = nullptr;
        // findChildren searches the whole tree below the main window, and the preview has a button
        // of the same object name. Comparing window() keeps the main window's own button and
        // passes over one that sits in another window.
        for (auto* button : window_->findChildren<QToolButton*>(QStringLiteral("exuiSkinMinimise")))
            if (button->window() == window_.get()) minimise = button;
        QVERIFY(minimise != nullptr && minimise->isVisible());
        QVERIFY(minimise->geometry().bottom() < exui::SkinWindow::kCaptionHeight);
        QVERIFY(window_->previewWindow->findChild<QToolButton*>(QStringLiteral("exuiSkinMinimise"))
                    ->isHidden());  // the preview has its close button only
        QTest::mouseClick(minimise, Qt::LeftButton);
        // The window system may report the minimised state some time after the click, so the check
        // is retried instead of made once.
        QTRY_VERIFY(window_->windowState() & Qt::WindowMinimized);
    }

    void theDownloadDirectoryIsMadeOnceAndAFileInTheWayIsLeft() {
        const std::string directory = platform::downloadDir();
        const std::string aside = directory + ".aside";
        // A rename can't replace a directory that has files in it, so whatever an earlier run left
        // under this name goes first.
        std::filesystem::remove_all(aside);
        // The directory is moved aside, not emptied, so that start-up finds none and whatever it
        // held comes back in the last line.
        std::filesystem::rename(directory, aside);
        // A fresh folder: the directory is made; a second start leaves it as it is.
        listing::ListingSession session;
        MainWindow first;
        shell::onMainWindowCreated(first, session);
        QVERIFY(std::filesystem::is_directory(directory));
        // The file is a marker: had the second start made the directory afresh, it would be gone.
        std::ofstream(directory + "/kept.wav") << "ringtone";
        MainWindow second;
        shell::onMainWindowCreated(second, session);
        QVERIFY(std::filesystem::exists(directory + "/kept.wav"));
        // A file of that name in the way: start-up goes on without the directory.
        std::filesystem::remove_all(directory);
        std::ofstream(directory) << "not a directory";
        MainWindow third;
        shell::onMainWindowCreated(third, session);
        QVERIFY(std::filesystem::is_regular_file(directory));
        QCOMPARE(session.currentPage.load(), 1);
        // The plain file has to go before the rename, because a directory can't be renamed onto a
        // regular file.
        std::filesystem::remove(directory);
        std::filesystem::rename(aside, directory);
    }

    void aFillWritesEveryRowAndItsCells() {
        click(window_->categoryButtons[0]);
        // The rows are awaited first and the workers after them, so the buttons and the cache file
        // are read once the job has ended.
        QVERIFY(
            testsupport::waitUntil([&] { return window_->songListView->rowCount() == 30; }, 5000));
        WAIT_FOR_WORKERS(10000);
        const auto& songs = catalogue_.category("0");
        exui::ListView& list = *window_->songListView;
        // The entity is expected undecoded: the cell keeps the five characters of "&amp;" as they
        // stand in the page.
        QCOMPARE(list.cell(1, listing::kNameColumn), platform::Text("Rock &amp; Roll 摇滚"_gbk));
        QCOMPARE(list.cell(3, listing::kNameColumn), platform::Text("? 星空之歌"_gbk));
        // List rows count from 1 and the catalogue's songs from 0, so row 1 is compared with
        // songs[0] and row 30 with songs[29].
        for (int row = 1; row <= 30; ++row) {
            const auto& song = songs[static_cast<size_t>(row - 1)];
            // The singer is converted from UTF-8 to GBK before the comparison; duration, play
            // count and id are compared byte for byte.
            QCOMPARE(list.cell(row, listing::kSingerColumn), platform::utf8ToGbk(song.singer));
            QCOMPARE(list.cell(row, listing::kDurationColumn).bytes(), song.duration);
            QCOMPARE(list.cell(row, listing::kPlayCountColumn).bytes(), song.playCount);
            QCOMPARE(list.cell(row, listing::kIdColumn).bytes(), song.id);
        }
        QVERIFY(!window_->previousPageButton->isEnabled());
        QVERIFY(window_->nextPageButton->isEnabled());
        QVERIFY(window_->loadingNotice->isHidden());
        // The cache file holds the page exactly as it came.
        QCOMPARE(platform::readFile(session_->cacheFile),
                 catalogue_.listingPage(demo::categoryTitle("0"), songs, 1));
    }

    void theWindowIsBusyWhileAPageIsParsed() {
        MainWindow& w = *window_;
        // Seen from the list as the rows arrive, on the UI thread, mid-fill.
        std::vector<QString> states;
        // The slot runs inside the insertion itself, since sender and receiver live on the same
        // thread. That is the only moment this test can see the busy state with rows present;
        // after the workers are waited for, the controls are enabled again.
        auto connection =
            connect(w.songListView->model(), &QAbstractItemModel::rowsInserted, this, [&] {
                // One character per control, in a fixed order: nine category buttons, next page,
                // search, list, previous page, then v or h for the loading notice and e or - for
                // the keyword box. That makes 9 + 4 + 2 = 15 characters, and the expected strings
                // below depend on this order.
                QString s;
                for (auto* b : w.categoryButtons) s += b->isEnabled() ? "1" : "0";
                s += w.nextPageButton->isEnabled() ? "1" : "0";
                s += w.searchButton->isEnabled() ? "1" : "0";
                s += w.songListView->isEnabled() ? "1" : "0";
                s += w.previousPageButton->isEnabled() ? "1" : "0";
                s += w.loadingNotice->isHidden() ? "h" : "v";
                s += w.keywordBox->isEnabled() ? "e" : "-";
                states.push_back(s);
            });
        click(w.categoryButtons[1]);
        QVERIFY(testsupport::waitUntil([&] { return w.songListView->rowCount() == 30; }, 5000));
        WAIT_FOR_WORKERS(10000);
        click(w.nextPageButton);  // page 2: the previous-page button is enabled and stays so
        WAIT_FOR_WORKERS(10000);
        QVERIFY(testsupport::waitUntil([&] { return w.songListView->rowCount() == 30; }, 5000));
        disconnect(connection);
        // Each page's rows arrive in one go.
        QCOMPARE(states.size(), size_t(2));
        // Page 1: all thirteen controls are off, the notice is visible, and the keyword box stays
        // usable.
        QCOMPARE(states[0], QString("0000000000000ve"));
        // Page 2 differs in the thirteenth character alone, the previous-page button.
        QCOMPARE(states[1], QString("0000000000001ve"));
        QVERIFY(w.nextPageButton->isEnabled() && w.searchButton->isEnabled() &&
                w.songListView->isEnabled());
        for (auto* b : w.categoryButtons) QVERIFY(b->isEnabled());
    }

    void whileAListingLoadsTheEmptyListSaysWhatIsHappening_data() {
        // An empty host means the loopback server's slow address; any other host is used as it
        // stands.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("keyword");  // empty: a category
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("bodyLimit");  // 0: the program's own
        QTest::newRow("rows") << ""
                              << ""
                              << "" << 0;
        // Port 1 on the loopback address is one where no server is expected, so the connection
        // fails and nothing is fetched.
        QTest::newRow("nothing fetched") << "127.0.0.1:1"
                                         << "" << text("无法连接铃声站点，请稍后再试"_gbk) << 0;
        QTest::newRow("no songs on the page") << ""
                                              << "zzzz" << text("没有找到铃声"_gbk) << 0;
        QTest::newRow("a page over the size limit")
            << ""
            << "" << text("铃声页面过大，无法显示"_gbk) << 1000;
    }
    void whileAListingLoadsTheEmptyListSaysWhatIsHappening() {
        QFETCH(QString, host);
        QFETCH(QString, keyword);
        QFETCH(QString, told);
        QFETCH(int, bodyLimit);
        // The limits are shared by everything that fetches, not owned by the window, so the old
        // values are kept to be set again below.
        const platform::HttpLimits saved = platform::httpLimits();
        platform::HttpLimits limits = saved;
        if (bodyLimit > 0) limits.maxBodyBytes = static_cast<size_t>(bodyLimit);
        platform::setHttpLimits(limits);
        exui::ListView& list = *window_->songListView;
        // The slow address keeps the listing under way long enough for the checks right after the
        // click to see the loading text and cursor.
        session_->setListingUrls(host.isEmpty() ? serverHost() + "/slow"
                                                : Text::fromGbkBytes(host.toStdString()));
        window_->keywordBox->setText(keyword);
        click(keyword.isEmpty() ? window_->categoryButtons[0] : window_->searchButton);
        QCOMPARE(list.placeholder(), "正在载入铃声…"_gbk);
        QCOMPARE(list.viewport()->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(list.rowCount(), 0);  // the text is drawn, never a row
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(exui::qstr(list.placeholder()), told);
        platform::setHttpLimits(saved);
        // An empty expected text goes with a listing that worked, hence 30 rows; each of the
        // messages goes with an empty list.
        QCOMPARE(list.rowCount(), told.isEmpty() ? 30 : 0);
        QVERIFY(list.viewport()->cursor().shape() != Qt::BusyCursor);
        session_->setListingUrls(serverHost());
    }

    void enterPressesAFocusedButtonWhichGetsItsFocusBackAfterTheBusyState() {
        exui::Button* button = window_->categoryButtons[3];
        button->setFocus();
        QCOMPARE(window_->focusWidget(), button);
        // The count is taken before the key press, so that the wait below ends on a new request
        // and not on an older one.
        const size_t before = listingRequests().size();
        QTest::keyClick(button, Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return listingRequests().size() > before; }, 5000));
        WAIT_FOR_WORKERS(10000);
        // The address is made of the category's code, the page and the page size: the fourth
        // button has code 22, so its first page is 22, 1, 30.
        QCOMPARE(QString::fromStdString(listingRequests().back().target),
                 QString("/home/detail_22_1_30.html"));
        // The busy state disables the category buttons, and a disabled widget loses its focus in
        // Qt, so the focus found here was given back.
        QCOMPARE(window_->focusWidget(), button);
    }

    void closingRemovesTheCacheFileOnly() {
        click(window_->categoryButtons[0]);
        WAIT_FOR_WORKERS(10000);
        QVERIFY(!platform::readFile(session_->cacheFile).empty());
        // The closing step is called directly while the window stays open, so its effect on the
        // session and the disk can be checked before cleanup runs.
        QVERIFY(shell::onMainWindowDestroyed(*session_));
        QVERIFY(platform::readFile(session_->cacheFile).empty());
        // An empty read alone would also fit a file with nothing in it; that there is nothing to
        // delete shows the file itself is gone.
        QVERIFY(!platform::deleteFile(session_->cacheFile));
        QVERIFY(platform::isDirectory(platform::programDir() / "data"));
        QVERIFY(platform::isDirectory(platform::downloadDir()));
        QVERIFY(shell::onMainWindowDestroyed(*session_));  // no file: nothing to say
    }

    void closingWithAListingRunningStopsItAndJoinsItsThread() {
        // Declared before the server, whose handler refers to it, so it is destroyed after the
        // server.
        testsupport::HeldAnswer held;  // the page never comes
        testsupport::LoopbackServer slow{[&](httplib::Server& s) {
            s.Get(".*", [&](const httplib::Request&, httplib::Response& r) { held.hold(r); });
        }};
        // A normal listing comes first so that there is a cache file for the closing step to
        // remove; the second click then goes to the server that holds its answer.
        session_->setListingUrls(serverHost());
        click(window_->categoryButtons[0]);
        WAIT_FOR_WORKERS(10000);
        session_->setListingUrls(Text::fromGbkBytes(slow.host()));
        click(window_->categoryButtons[1]);
        // Closing has to meet a fetch under way, so the test goes on only when the request has
        // reached the server.
        QVERIFY(slow.waitForRequests(1, std::chrono::milliseconds(5000)));
        QCOMPARE(session_->threads.running(), 1);
        QVERIFY(shell::onMainWindowDestroyed(*session_));
        QCOMPARE(session_->threads.running(), 0);
        // The answer is still held here, so it was the stop that ended the worker and not the page
        // arriving.
        QVERIFY(!held.hasAnswered());
        QVERIFY(!platform::deleteFile(session_->cacheFile));  // it is gone
        // The stopped job's result comes, and is dropped.
        QVERIFY(testsupport::waitUntil([&] { return session_->workersRunning == 0; }, 5000));
        // The second click had emptied the list and set the loading text. The dropped result
        // changes neither.
        QCOMPARE(window_->songListView->rowCount(), 0);
        QCOMPARE(window_->songListView->placeholder(), "正在载入铃声…"_gbk);
        held.release();
        session_->setListingUrls(serverHost());
    }

    void aSiteThatNeverAnswersFreesTheLock() {
        // A listening socket that accepts and answers only when the test
        // lets it, at its end.
        httplib::Server silent;
        // The mutex guards both flags, which the server's thread and the test's thread share.
        std::mutex mutex;
        std::condition_variable letGo;
        bool released = false;
        bool answered = false;
        silent.Get(".*", [&](const httplib::Request&, httplib::Response&) {
            std::unique_lock lock(mutex);
            // The predicate covers a release that came before the wait began as well as a spurious
            // wake-up. The 60 seconds are a ceiling that lets the handler end by itself.
            letGo.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
            answered = true;
        });
        // Bound before the thread starts, so the port is known here for the listing address.
        const int port = silent.bind_to_any_port("127.0.0.1");
        base::Worker listener;
        // listen_after_bind blocks until the server is stopped, so it gets a thread of its own.
        // The stop token is not used: silent.stop() is what ends it.
        QVERIFY(
            listener.start("silent-server", [&](std::stop_token) { silent.listen_after_bind(); }));
        platform::HttpLimits limits = platform::httpLimits();
        const platform::HttpLimits saved = limits;
        limits.transfer.stallTime = std::chrono::seconds(1);
        platform::setHttpLimits(limits);
        session_->setListingUrls(Text::fromGbkBytes("127.0.0.1:" + std::to_string(port)));

        click(window_->categoryButtons[0]);
        // Given up by the stall rule (1 s), long before the 20 s default: a
        // generous bound between the two, not a speed.
        const bool ended = testsupport::waitUntil(
            [&] { return !window_->pausing() && session_->workersRunning == 0; }, 12000);
        bool answeredFirst = false;
        {
            std::lock_guard lock(mutex);
            // Read under the lock and before released is set. Read any later, it could be true
            // merely because this test had let the handler go.
            answeredFirst = answered;
            released = true;
        }
        letGo.notify_all();
        platform::setHttpLimits(saved);
        session_->setListingUrls(serverHost());
        // The server is stopped before the join, since the listener's thread returns only then.
        // The results wait in ended and answeredFirst until after this, because a failing QVERIFY
        // leaves the function at once.
        silent.stop();
        listener.join();
        QVERIFY(ended);
        QVERIFY(!answeredFirst);  // the listing ended before the site answered
        QCOMPARE(window_->songListView->rowCount(), 0);
        QVERIFY(platform::readFile(session_->cacheFile).empty());
    }
};

int main(int argc, char** argv) {
    // The web engine has to be prepared before the application object exists, so this call stays
    // above QApplication.
    shell::prepareWebEngine();
    QApplication app(argc, argv);
    MainWindowTest test;
    // qExec returns the number of failed tests, which makes the exit code nonzero on a failure.
    return QTest::qExec(&test, argc, argv);
}
#include "main_window_test.moc"
