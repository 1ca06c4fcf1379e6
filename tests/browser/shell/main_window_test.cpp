// The main window against a loopback catalogue: what each button fetches, the
// rows it fills, the busy state and the page buttons.
#include "browser/shell/main_window.h"
#include "browser/listing/listing_worker.h"
#include "browser/listing/settings.h"
#include "browser/shell/navigation.h"
#include "browser/shell/preview_window.h"
#include "browser/shell/startup.h"
#include "catalogue.h"
#include "event_wait.h"
#include "exui/qtext.h"
#include "loopback_server.h"
#include "message_box_watcher.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/places.h"
#include "server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

using platform::Text;
using shell::MainWindow;
using namespace platform::literals;
namespace fs = std::filesystem;

namespace {

// Waits until every listing worker that was started has ended.
#define WAIT_FOR_WORKERS(timeoutMs) \
    QVERIFY(testsupport::waitUntil([&] { return session_->workersRunning == 0; }, timeoutMs))

// Expected texts are written as GBK and turned into QString here, so that they compare with what
// the widgets return.
QString text(const Text& gbk) { return exui::qstr(gbk); }

}  // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase once, then init and
// cleanup around each test and each data row. The loopback server and its catalogue live for the
// whole run, while session and window are rebuilt each time. A test clicks a button, waits for the
// workers to end, then compares the recorded requests, the list and the session. The request log
// carries on from test to test, so tests look at its end or at its growth since a count they took.
class MainWindowTest : public QObject {
    Q_OBJECT

    demo::Catalogue catalogue_;
    std::unique_ptr<testsupport::LoopbackServer> server_;
    // Declared before the window, so that the window, which is loaded with a reference to the
    // session, is destroyed first. The reset calls in cleanup keep the same order.
    std::unique_ptr<listing::ListingSession> session_;
    std::unique_ptr<MainWindow> window_;

    Text serverHost() const { return Text::fromGbkBytes(server_->host()); }

    void click(exui::Button* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // With a start position of 0, rfind tests only the prefix. Requests under /slow/home/ are
    // therefore left out, and tests that use the slow site read the server's full log instead.
    std::vector<testsupport::RecordedRequest> listingRequests() {
        std::vector<testsupport::RecordedRequest> out;
        for (auto& r : server_->requests())
            if (r.path.rfind("/home/", 0) == 0) out.push_back(r);
        return out;
    }

private slots:
    void initTestCase() {
        server_ = std::make_unique<testsupport::LoopbackServer>([this](httplib::Server& s) {
            // The catalogue, each page answered after 400 ms.
            s.Get(R"(/slow/home/detail_(\d+)_(\d+)_30\.html)",
                  [this](const httplib::Request& request, httplib::Response& r) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(400));
                      // The pattern captures the category code and the page:
                      // /slow/home/detail_0_3_30.html gives code "0" and page 3. A search
                      // parameter takes precedence over the code, as searches are sent with code
                      // 0.
                      const std::string code = request.matches[1];
                      const auto songs = request.has_param("search")
                                             ? catalogue_.search(request.get_param_value("search"))
                                             : catalogue_.category(code);
                      r.set_content(
                          catalogue_.listingPage("t", songs, std::stoi(request.matches[2])),
                          "text/html");
                  });
            demo::addRoutes(s, catalogue_);
        });
        // Set before init builds the first session and window, so their listing requests reach the
        // loopback server. The port is known only once the server exists, hence the order.
        qputenv("QUORVEL_CATALOGUE_HOST", QByteArray::fromStdString(server_->host()));
        QVERIFY(platform::isDirectory(platform::programDir()));
        (void)platform::createDirectory(platform::programDir() / "data");
    }

    void init() {
        session_ = std::make_unique<listing::ListingSession>();
        window_ = std::make_unique<MainWindow>();
        shell::loadMainWindow(*window_, *session_);
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Teardown must wait for the workers first, since they use the session. Events still queued
    // when they end are then delivered while window and session both exist; only after that are
    // the two destroyed, window first.
    void cleanup() {
        WAIT_FOR_WORKERS(10000);
        QCoreApplication::processEvents();
        window_.reset();
        session_.reset();
    }

    void startsEmptyWithItsColumnsAndDisabledPageButtons() {
        MainWindow& w = *window_;
        QCOMPARE(w.windowTitle(),
                 text("Quorvel1.0 - Zentora(") +
                     exui::qstr(listing::setting(listing::Setting::makerSiteAddress)) + ")");
        QCOMPARE(w.songListView->columnCount(), 5);
        const Text titles[] = {" 歌曲名称"_gbk, " 歌手"_gbk, " 时长"_gbk, " 试听次数"_gbk,
                               " 下载地址"_gbk};
        // Only four widths are given for five columns, because the fifth, the download address, is
        // hidden. It still holds data: the program keeps a column for it that the user does not
        // see.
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
        // Pages count from 1. Category 0 means that nothing has been chosen yet, as the nine
        // category buttons set 1 to 9.
        QCOMPARE(session_->currentPage.load(), 1);
        QCOMPARE(session_->currentCategory.load(), 0);
        QVERIFY(platform::isDirectory(platform::downloadDir()));
        QCOMPARE(w.songListView->selectedRow(), -1);
    }

    void itsCaptionBarMinimisesTheWindow() {
        QToolButton* minimise = nullptr;
        // findChildren searches the whole object tree, which can include buttons of a window owned
        // by this one. Comparing window() keeps only the button on the main window's own caption
        // bar.
        for (auto* button : window_->findChildren<QToolButton*>(QStringLiteral("exuiSkinMinimise")))
            if (button->window() == window_.get()) minimise = button;
        QVERIFY(minimise != nullptr && minimise->isVisible());
        QVERIFY(minimise->geometry().bottom() < exui::SkinWindow::kCaptionHeight);
        QVERIFY(window_->previewWindow->findChild<QToolButton*>(QStringLiteral("exuiSkinMinimise"))
                    ->isHidden());  // the preview has its close button only
        QTest::mouseClick(minimise, Qt::LeftButton);
        // The window state may change some time after the click, so the check is retried. It tests
        // one bit, as other state flags can be set beside it.
        QTRY_VERIFY(window_->windowState() & Qt::WindowMinimized);
    }

    // Three starts are played through on the real download directory, which is first moved aside
    // and put back at the end. onMainWindowCreated is called directly on windows that are never
    // shown, with a session of its own so that the fixture's stays untouched.
    void theDownloadDirectoryIsMadeOnceAndAFileInTheWayIsLeft() {
        const std::string directory = platform::downloadDir();
        const std::string aside = directory + ".aside";
        // A copy left by an interrupted run would make the rename below fail, since a directory
        // cannot be renamed onto one that is not empty.
        std::filesystem::remove_all(aside);
        std::filesystem::rename(directory, aside);
        // A fresh folder: the directory is made; a second start leaves it as it is.
        listing::ListingSession session;
        MainWindow first;
        shell::onMainWindowCreated(first, session);
        QVERIFY(std::filesystem::is_directory(directory));
        std::ofstream(directory + "/kept.wav") << "ringtone";
        MainWindow second;
        shell::onMainWindowCreated(second, session);
        // The file written between the two starts shows that the second one neither emptied nor
        // replaced the directory.
        QVERIFY(std::filesystem::exists(directory + "/kept.wav"));
        // A file of that name in the way: start-up goes on without the directory.
        std::filesystem::remove_all(directory);
        std::ofstream(directory) << "not a directory";
        MainWindow third;
        shell::onMainWindowCreated(third, session);
        QVERIFY(std::filesystem::is_regular_file(directory));
        // The session being set to its first page shows that start-up completed although the
        // directory could not be made.
        QCOMPARE(session.currentPage.load(), 1);
        // The plain file has to go first: a directory cannot be renamed onto a regular file.
        std::filesystem::remove(directory);
        std::filesystem::rename(aside, directory);
    }

    // Sources count from 1 but the buttons from 0, and the site's codes follow no order. Source 3,
    // for example, is button 2 with code 99, and so asks for /home/detail_99_1_30.html.
    void eachCategoryFetchesItsFirstPageInHttp10() {
        const char* codes[] = {"0", "1", "99", "22", "2", "3", "5", "6", "7"};
        for (int source = 1; source <= 9; ++source) {
            // Counted before the click, so that the wait below ends on this click's request and
            // not on one left by the previous round.
            const size_t before = listingRequests().size();
            click(window_->categoryButtons[static_cast<size_t>(source - 1)]);
            QVERIFY(
                testsupport::waitUntil([&] { return listingRequests().size() > before; }, 5000));
            WAIT_FOR_WORKERS(10000);
            const auto request = listingRequests().back();
            QCOMPARE(QString::fromStdString(request.target),
                     QString("/home/detail_%1_1_30.html").arg(codes[source - 1]));
            QCOMPARE(QString::fromStdString(request.version), QString("HTTP/1.0"));
            QCOMPARE(QString::fromStdString(request.header("Accept")), QString("*/*"));
            QCOMPARE(QString::fromStdString(request.header("User-Agent")),
                     QString(platform::kHttpUserAgent));
            QCOMPARE(session_->currentCategory.load(), source);
        }
    }

    // List rows count from 1 and the catalogue's songs from 0, so row 1 shows songs[0] and row 30
    // shows songs[29].
    void aFillWritesEveryRowAndItsCells() {
        click(window_->categoryButtons[0]);
        QVERIFY(
            testsupport::waitUntil([&] { return window_->songListView->rowCount() == 30; }, 5000));
        WAIT_FOR_WORKERS(10000);
        const auto& songs = catalogue_.category("0");
        exui::ListView& list = *window_->songListView;
        // The entity is expected as it stands, &amp; and not a bare ampersand: names reach the
        // list without being decoded.
        QCOMPARE(list.cell(1, listing::kNameColumn), platform::Text("Rock &amp; Roll 摇滚"_gbk));
        QCOMPARE(list.cell(3, listing::kNameColumn), platform::Text("? 星空之歌"_gbk));
        for (int row = 1; row <= 30; ++row) {
            const auto& song = songs[static_cast<size_t>(row - 1)];
            // The catalogue keeps its text in UTF-8 and the list in GBK, so the singer is
            // converted before comparing. Duration, play count and id are compared byte for byte.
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

    // Checking after the click could miss the busy state, so a slot on the model's rowsInserted
    // signal records the state of the controls at the moment rows arrive. One string is stored for
    // each signal, which also shows how many insertions a page takes.
    void theWindowIsBusyWhileAPageIsParsed() {
        MainWindow& w = *window_;
        // Seen from the list as the rows arrive, on the UI thread, mid-fill.
        std::vector<QString> states;
        auto connection =
            connect(w.songListView->model(), &QAbstractItemModel::rowsInserted, this, [&] {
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
        // The slot writes to the local vector by reference, so it is cut off before the vector
        // goes out of scope.
        disconnect(connection);
        // Each page's rows arrive in one go.
        QCOMPARE(states.size(), size_t(2));
        // Thirteen digits come first: nine category buttons, next page, search, the list and
        // previous page, all disabled here. Then "v" says the loading notice is visible and "e"
        // that the keyword box still takes input.
        QCOMPARE(states[0], QString("0000000000000ve"));
        // Only the thirteenth digit differs from page 1. The previous-page button is the one
        // button left usable during a fill, and only when there is a page to go back to.
        QCOMPARE(states[1], QString("0000000000001ve"));
        QVERIFY(w.nextPageButton->isEnabled() && w.searchButton->isEnabled() &&
                w.songListView->isEnabled());
        for (auto* b : w.categoryButtons) QVERIFY(b->isEnabled());
    }

    // Walks category 99 through pages 1, 2, 3, 2 and 1, then runs off its end. Each step waits for
    // the workers, because a click made while another worker is queued would supersede it and its
    // page would never be fetched.
    void pagesWalkForwardAndBack() {
        MainWindow& w = *window_;
        click(w.categoryButtons[2]);
        WAIT_FOR_WORKERS(10000);
        click(w.nextPageButton);
        WAIT_FOR_WORKERS(10000);
        QVERIFY(w.previousPageButton->isEnabled());
        click(w.nextPageButton);
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(session_->currentPage.load(), 3);
        QVERIFY(testsupport::waitUntil([&] { return w.songListView->rowCount() == 30; }, 5000));
        QElapsedTimer timer;
        timer.start();
        click(w.previousPageButton);
        // The click itself takes this long, as the pause happens inside the button's handler
        // before it returns.
        QVERIFY(timer.elapsed() >= 190);  // the pause before the fetch
        QVERIFY(w.previousPageButton->isEnabled());
        WAIT_FOR_WORKERS(10000);
        click(w.previousPageButton);
        // Going from page 2 to page 1 disables the button at once, before the page has arrived.
        // The step from 3 to 2 above left it enabled.
        QVERIFY(!w.previousPageButton->isEnabled());
        WAIT_FOR_WORKERS(10000);
        QVERIFY(testsupport::waitUntil([&] { return w.songListView->rowCount() == 30; }, 5000));
        const auto requests = listingRequests();
        QStringList last;
        // Earlier tests have left requests in the log, so only the last five are read. At least
        // five exist, one for each of the clicks above.
        for (size_t i = requests.size() - 5; i < requests.size(); ++i)
            last << QString::fromStdString(requests[i].target);
        QCOMPARE(last, QStringList({"/home/detail_99_1_30.html", "/home/detail_99_2_30.html",
                                    "/home/detail_99_3_30.html", "/home/detail_99_2_30.html",
                                    "/home/detail_99_1_30.html"}));
        // A page past the last holds no songs, and the next-page button stays enabled.
        for (int i = 0; i < 4; ++i) {
            // Four steps from page 1 lead to page 5.
            click(w.nextPageButton);
            WAIT_FOR_WORKERS(10000);
        }
        QCOMPARE(w.songListView->rowCount(), 0);
        QVERIFY(w.nextPageButton->isEnabled());
    }

    void anEmptyKeywordIsRefusedWithAPrompt() {
        MainWindow& w = *window_;
        const size_t before = listingRequests().size();
        testsupport::MessageBoxWatcher watcher;
        // The message box is modal, and the click does not return until it is closed. The watcher
        // must therefore be armed beforehand, or the test would hang here.
        watcher.arm();
        click(w.searchButton);
        QVERIFY(watcher.seen);
        QCOMPARE(watcher.body, text("请输入要搜索的内容!"_gbk));
        QCOMPARE(watcher.title, text("提示 :"_gbk));
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(listingRequests().size(), before);
        // The refused search still switches the session to the search source, though it sends no
        // request. That is why the next-page click below asks for a search and not for a category.
        QCOMPARE(session_->currentCategory.load(), listing::kSearchSource);
        QVERIFY(w.nextPageButton->isEnabled());
        // The next page then searches for the empty keyword.
        click(w.nextPageButton);
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(QString::fromStdString(listingRequests().back().target),
                 QString("/home/detail_0_2_30.html?search="));
    }

    void aChineseKeywordIsSearchedAndPaged() {
        MainWindow& w = *window_;
        w.keywordBox->setText(text("星空"_gbk));
        click(w.searchButton);
        WAIT_FOR_WORKERS(10000);
        // The box's text is sent as UTF-8 with every byte escaped: the two characters become three
        // bytes each, E6 98 9F and E7 A9 BA. Plain letters are escaped too, so "abc" further down
        // becomes %61%62%63.
        QCOMPARE(QString::fromStdString(listingRequests().back().target),
                 QString("/home/detail_0_1_30.html?search=%E6%98%9F%E7%A9%BA"));
        QVERIFY(testsupport::waitUntil([&] { return w.songListView->rowCount() > 0; }, 5000));
        for (int row = 1; row <= w.songListView->rowCount(); ++row)
            QVERIFY(exui::qstr(w.songListView->cell(row, listing::kNameColumn))
                        .contains(text("星空"_gbk)) ||
                    exui::qstr(w.songListView->cell(row, listing::kSingerColumn))
                        .contains(text("星空"_gbk)));
        // The next page reads the box as it stands when the worker runs.
        w.keywordBox->setText("abc");
        click(w.nextPageButton);
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(QString::fromStdString(listingRequests().back().target),
                 QString("/home/detail_0_2_30.html?search=%61%62%63"));
        QVERIFY(w.previousPageButton->isEnabled());
    }

    // The first click's request is held for 400 ms while two next-page clicks raise the page to 2
    // and then 3. With 40 requests logged beforehand, entry 40 is page 1, entry 41 is page 3, and
    // the log ends at 42: page 2 is never asked for.
    void queuedWorkersRunInOrderWithThePageCurrentWhenTheyRun() {
        MainWindow& w = *window_;
        // The first page answers slowly, so the clicks after it queue on the lock.
        session_->setListingUrls(serverHost() + "/slow");
        const size_t first = server_->requests().size();
        click(w.categoryButtons[0]);
        // The first worker must have sent its request before the other clicks come. Otherwise they
        // could supersede it too, and page 1 would be missing from the log.
        QVERIFY(testsupport::waitUntil([&] { return server_->requests().size() > first; }, 5000));
        const size_t before = first + 1;
        QCOMPARE(QString::fromStdString(server_->requests()[first].target),
                 QString("/slow/home/detail_0_1_30.html"));
        click(w.nextPageButton);
        click(w.nextPageButton);
        WAIT_FOR_WORKERS(10000);
        session_->setListingUrls(serverHost());
        const auto requests = server_->requests();
        // The worker of the first next-page click, superseded before its turn,
        // fetches nothing; the last one reads the page as it is when it runs.
        QCOMPARE(requests.size(), before + 1);
        QCOMPARE(QString::fromStdString(requests[before].target),
                 QString("/slow/home/detail_0_3_30.html"));
    }

    // An empty host stands for the slow loopback site and an empty keyword for a click on the
    // first category. An empty message means that the rows arrive and no text is left in the list.
    void whileAListingLoadsTheEmptyListSaysWhatIsHappening_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("keyword");  // empty: a category
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("bodyLimit");  // 0: the program's own
        QTest::newRow("rows") << ""
                              << ""
                              << "" << 0;
        // Nothing is expected to listen on port 1, so the connection is refused and no page is
        // fetched.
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
        // The limits are held by the platform layer and not by the session, so a new session would
        // not reset them. They are saved here and put back once the workers have ended.
        const platform::HttpLimits saved = platform::httpLimits();
        platform::HttpLimits limits = saved;
        if (bodyLimit > 0) limits.maxBodyBytes = static_cast<size_t>(bodyLimit);
        platform::setHttpLimits(limits);
        exui::ListView& list = *window_->songListView;
        session_->setListingUrls(host.isEmpty() ? serverHost() + "/slow"
                                                : Text::fromGbkBytes(host.toStdString()));
        window_->keywordBox->setText(keyword);
        click(keyword.isEmpty() ? window_->categoryButtons[0] : window_->searchButton);
        // Checked straight after the click, while the load is still under way. The slow site keeps
        // its answer back for 400 ms, which leaves time for these three checks.
        QCOMPARE(list.placeholder(), "正在载入铃声…"_gbk);
        QCOMPARE(list.viewport()->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(list.rowCount(), 0);  // the text is drawn, never a row
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(exui::qstr(list.placeholder()), told);
        platform::setHttpLimits(saved);
        // A page that is refused or not found leaves the list at zero rows; a page that loads
        // gives the full 30.
        QCOMPARE(list.rowCount(), told.isEmpty() ? 30 : 0);
        QVERIFY(list.viewport()->cursor().shape() != Qt::BusyCursor);
        session_->setListingUrls(serverHost());
    }

    // Unlike the queued next-page clicks, the first worker here has already sent its request when
    // it is overtaken, so its page still comes back. None of its songs may be left in the list:
    // each of the 30 ids has to match category 1.
    void aLaterClickWins() {
        // Two quick clicks on a slow site: the second category's songs, and
        // nothing else.
        session_->setListingUrls(serverHost() + "/slow");
        const size_t before = server_->requests().size();
        click(window_->categoryButtons[0]);
        // Makes sure the first fetch is really under way, so that the second click overtakes a
        // running worker and not one that has yet to begin.
        QVERIFY(testsupport::waitUntil([&] { return server_->requests().size() > before; }, 5000));
        click(window_->categoryButtons[1]);
        WAIT_FOR_WORKERS(10000);
        session_->setListingUrls(serverHost());
        exui::ListView& list = *window_->songListView;
        QCOMPARE(list.rowCount(), 30);
        for (int row = 1; row <= 30; ++row)
            QCOMPARE(list.cell(row, listing::kIdColumn).bytes(),
                     catalogue_.category("1")[static_cast<size_t>(row - 1)].id);
        QCOMPARE(list.placeholder(), Text());
    }

    void enterInTheKeywordBoxSearches() {
        window_->keywordBox->setFocus();
        QTest::keyClicks(window_->keywordBox, "abc");
        QTest::keyClick(window_->keywordBox, Qt::Key_Return);
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(QString::fromStdString(listingRequests().back().target),
                 QString("/home/detail_0_1_30.html?search=%61%62%63"));
    }

    void enterPressesAFocusedButtonWhichGetsItsFocusBackAfterTheBusyState() {
        exui::Button* button = window_->categoryButtons[3];
        button->setFocus();
        // focusWidget names the window's own focus child, whether or not the window is the active
        // one on the desktop.
        QCOMPARE(window_->focusWidget(), button);
        const size_t before = listingRequests().size();
        QTest::keyClick(button, Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return listingRequests().size() > before; }, 5000));
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(QString::fromStdString(listingRequests().back().target),
                 QString("/home/detail_22_1_30.html"));
        // Qt takes the focus from a widget when it is disabled, and the busy state disables the
        // category buttons. The focus has to be given back on purpose, or keyboard users would
        // lose their place after each fetch.
        QCOMPARE(window_->focusWidget(), button);
    }

    void closingRemovesTheCacheFileOnly() {
        click(window_->categoryButtons[0]);
        WAIT_FOR_WORKERS(10000);
        QVERIFY(!platform::readFile(session_->cacheFile).empty());
        // Called by hand while the window is still open, so the session and its cache path can be
        // examined afterwards.
        shell::onMainWindowDestroyed(*session_);
        QVERIFY(platform::readFile(session_->cacheFile).empty());
        // An empty read could also come from an empty file. The delete failing shows that there is
        // no file left at all.
        QVERIFY(!platform::deleteFile(session_->cacheFile));
        QVERIFY(platform::isDirectory(platform::programDir() / "data"));
        QVERIFY(platform::isDirectory(platform::downloadDir()));
        shell::onMainWindowDestroyed(*session_);  // no file: nothing to say
    }

    // The handler holds each request for four seconds, well past the stall time of one second set
    // below. The worker has to give up by itself, leaving no rows and nothing in the cache file.
    void aSiteThatNeverAnswersFreesTheLock() {
        // A listening socket that accepts and never answers.
        httplib::Server silent;
        silent.Get(".*", [](const httplib::Request&, httplib::Response&) {
            std::this_thread::sleep_for(std::chrono::seconds(4));
        });
        // Binding and listening are separate steps, so the port chosen by the system is known
        // before the listener thread starts.
        const int port = silent.bind_to_any_port("127.0.0.1");
        std::thread listener([&] { silent.listen_after_bind(); });
        platform::HttpLimits limits = platform::httpLimits();
        // Copied before the stall time is changed, so that it keeps the original limits.
        const platform::HttpLimits saved = limits;
        limits.transfer.stallTime = std::chrono::seconds(1);
        platform::setHttpLimits(limits);
        session_->setListingUrls(Text::fromGbkBytes("127.0.0.1:" + std::to_string(port)));

        QElapsedTimer timer;
        timer.start();
        click(window_->categoryButtons[0]);
        WAIT_FOR_WORKERS(8000);
        QVERIFY(timer.elapsed() < 6000);  // bounded by the stall rule, not the 20 s default
        QCOMPARE(window_->songListView->rowCount(), 0);
        QVERIFY(platform::readFile(session_->cacheFile).empty());

        platform::setHttpLimits(saved);
        session_->setListingUrls(serverHost());
        // Stopping the server makes the listen call return, which lets the thread be joined. Both
        // must happen before the end of the scope: destroying a thread that is still joinable
        // terminates the program.
        silent.stop();
        listener.join();
    }
};

int main(int argc, char** argv) {
    // Comes before the QApplication, because Qt WebEngine needs its preparation done before the
    // application object exists.
    shell::prepareWebEngine();
    QApplication app(argc, argv);
    MainWindowTest test;
    // qExec returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}
#include "main_window_test.moc"
