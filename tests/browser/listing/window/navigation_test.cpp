// The navigation on the real main window against a loopback catalogue: what
// each category, page and search click fetches, in which order, and what the
// page buttons show.
#include "browser/listing/listing_worker.h"
#include "browser/listing/window/main_window.h"
#include "browser/shell/startup.h"
#include "main_window_fixture.h"
#include "message_box_watcher.h"
#include "platform/http.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

using namespace platform::literals;
using testsupport::text;

// Clicks through categories, pages and searches, and compares the request targets the loopback
// server recorded with the ones each click should cause. A target carries the category's code, the
// page and the page size, so it shows which state a worker used when it ran. Most tests note the
// number of requests, click, wait for the workers and then look at what was added. Those on the
// slow address wait for the first request before they click again, so that the later click meets a
// listing in progress.
class NavigationTest : public QObject, protected testsupport::MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { startCatalogue(); }
    void init() { openMainWindow(); }
    void cleanup() { closeMainWindow(); }

    void eachCategoryFetchesItsFirstPageInHttp10() {
        // The code in the address is not the button's number. With source 3, for instance, button
        // index 2 is clicked and the target has code 99, while the session keeps 3 as its current
        // category.
        const char* codes[] = {"0", "1", "99", "22", "2", "3", "5", "6", "7"};
        for (int source = 1; source <= 9; ++source) {
            const size_t before = listingRequests().size();
            click(window_->categoryButtons[static_cast<size_t>(source - 1)]);
            // Waiting for a new request first makes sure that back() is this category's and not
            // the one of the round before.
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
        const size_t asked = listingRequests().size();
        click(w.previousPageButton);
        QVERIFY(testsupport::waitUntil([&] { return listingRequests().size() > asked; }, 5000));
        // Only a lower bound is checked, so a slow machine can't fail it.
        QVERIFY(timer.elapsed() >= 190);  // the pause before the fetch
        // This click goes from page 3 to page 2, which still has a page before it; the next one
        // reaches page 1 and turns the button off at once, before the fetch is done.
        QVERIFY(w.previousPageButton->isEnabled());
        WAIT_FOR_WORKERS(10000);
        click(w.previousPageButton);
        QVERIFY(!w.previousPageButton->isEnabled());
        WAIT_FOR_WORKERS(10000);
        QVERIFY(testsupport::waitUntil([&] { return w.songListView->rowCount() == 30; }, 5000));
        const auto requests = listingRequests();
        QStringList last;
        // The five clicks since the category was chosen, that one included, made one request each,
        // so the last five targets show pages 1, 2, 3, 2, 1.
        for (size_t i = requests.size() - 5; i < requests.size(); ++i)
            last << QString::fromStdString(requests[i].target);
        QCOMPARE(last, QStringList({"/home/detail_99_1_30.html", "/home/detail_99_2_30.html",
                                    "/home/detail_99_3_30.html", "/home/detail_99_2_30.html",
                                    "/home/detail_99_1_30.html"}));
        // A page past the last holds no songs, and the next-page button stays enabled.
        for (int i = 0; i < 4; ++i) {
            // Four clicks from page 1 lead to page 5.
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
        // Armed before the click because the prompt comes up within it: seen is read straight
        // after, with no wait between.
        watcher.arm();
        click(w.searchButton);
        QVERIFY(watcher.seen);
        QCOMPARE(watcher.body, text("请输入要搜索的内容!"_gbk));
        QCOMPARE(watcher.title, text("提示 :"_gbk));
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(listingRequests().size(), before);
        // The refusal comes after the switch to searching: no request is made, yet the session
        // already has search as its source. That is why the next-page click below asks for page 2
        // of a search.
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
        // The keyword is GBK in the program but goes out as percent-encoded UTF-8: three bytes for
        // each of the two characters, E6 98 9F and E7 A9 BA.
        QCOMPARE(QString::fromStdString(listingRequests().back().target),
                 QString("/home/detail_0_1_30.html?search=%E6%98%9F%E7%A9%BA"));
        QVERIFY(testsupport::waitUntil([&] { return w.songListView->rowCount() > 0; }, 5000));
        // A song may match by its name or by its singer, so either cell will do.
        for (int row = 1; row <= w.songListView->rowCount(); ++row)
            QVERIFY(exui::qstr(w.songListView->cell(row, listing::kNameColumn))
                        .contains(text("星空"_gbk)) ||
                    exui::qstr(w.songListView->cell(row, listing::kSingerColumn))
                        .contains(text("星空"_gbk)));
        // The next page reads the box as it stands when the worker runs.
        w.keywordBox->setText("abc");
        click(w.nextPageButton);
        WAIT_FOR_WORKERS(10000);
        // Every byte of the keyword is encoded, plain letters too: abc becomes %61%62%63.
        QCOMPARE(QString::fromStdString(listingRequests().back().target),
                 QString("/home/detail_0_2_30.html?search=%61%62%63"));
        QVERIFY(w.previousPageButton->isEnabled());
    }

    void queuedWorkersRunInOrderWithThePageCurrentWhenTheyRun() {
        MainWindow& w = *window_;
        // The first page answers slowly, so the clicks after it queue on the lock.
        session_->setListingUrls(serverHost() + "/slow");
        const size_t first = server_->requests().size();
        click(w.categoryButtons[0]);
        // Once this request is out, the first worker has read page 1, and the clicks that follow
        // can't change what it fetches.
        QVERIFY(testsupport::waitUntil([&] { return server_->requests().size() > first; }, 5000));
        const size_t before = first + 1;
        QCOMPARE(QString::fromStdString(server_->requests()[first].target),
                 QString("/slow/home/detail_0_1_30.html"));
        // The two clicks move the page from 1 to 2 and then to 3 while the first fetch is still
        // running. One further request is expected, for page 3, which makes two with the first.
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

    void aLaterClickWins() {
        // Two quick clicks on a slow site: the second category's songs, and
        // nothing else.
        session_->setListingUrls(serverHost() + "/slow");
        const size_t before = server_->requests().size();
        click(window_->categoryButtons[0]);
        // The second click must come while the first category is being fetched; sooner, the first
        // might never have asked for anything.
        QVERIFY(testsupport::waitUntil([&] { return server_->requests().size() > before; }, 5000));
        click(window_->categoryButtons[1]);
        WAIT_FOR_WORKERS(10000);
        session_->setListingUrls(serverHost());
        exui::ListView& list = *window_->songListView;
        QCOMPARE(list.rowCount(), 30);
        // All 30 ids are compared, so a single row left by the first category's answer would show.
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
        // The same target as a click on the search button gives for this keyword.
        QCOMPARE(QString::fromStdString(listingRequests().back().target),
                 QString("/home/detail_0_1_30.html?search=%61%62%63"));
    }
};

int main(int argc, char** argv) {
    // Stays above QApplication, since the web engine is prepared before the application object
    // exists.
    shell::prepareWebEngine();
    QApplication app(argc, argv);
    NavigationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "navigation_test.moc"
