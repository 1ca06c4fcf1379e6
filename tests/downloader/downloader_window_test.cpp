// The downloader's window with a fake engine loaded through the same path as
// the real one (libXLDownload.so beside the program). Narrow literals are GBK.
#include "downloader/downloader_window.h"
#include "exui/qtext.h"
#include "platform/codepage.h"
#include "message_box_watcher.h"
#include "platform/files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

using downloader::DownloaderWindow;

namespace {

struct FakeEngine {
    void* library = ::dlopen((platform::programDir() + "/libXLDownload.so").c_str(), RTLD_NOW);
    void reset(int32_t init = 1, int32_t create = 0) {
        reinterpret_cast<void (*)(int32_t, int32_t)>(::dlsym(library, "fakeEngineReset"))(init, create);
    }
    void step(int32_t result, int32_t status, uint64_t total, uint64_t received) {
        reinterpret_cast<void (*)(int32_t, int32_t, uint64_t, uint64_t)>(::dlsym(library, "fakeEngineAddStep"))(
            result, status, total, received);
    }
    QString calls() {
        return QString::fromUtf8(reinterpret_cast<const char* (*)()>(::dlsym(library, "fakeEngineCalls"))());
    }
};


QString text(const platform::Text& gbk) { return exui::qstr(gbk); }

}  // namespace

class DownloaderWindowTest : public QObject {
    Q_OBJECT

    FakeEngine fake_;
    std::unique_ptr<DownloaderWindow> window_;
    std::vector<int> exitCodes_;

    void create(const std::vector<platform::Text>& arguments) {
        window_->onDownloaderWindowCreated(arguments);
    }
    // A started window whose task is running, polled by hand from here on.
    void startTask() {
        create({"abc.mp3", "http://h/x/abc.mp3"});
        QCOMPARE(window_->statusLine->caption(), platform::Text("开始下载...."));
        QVERIFY(window_->pollTimer->isActive());
        window_->pollTimer->stop();
    }

private slots:
    void initTestCase() { QVERIFY2(fake_.library != nullptr, ::dlerror()); }

    void init() {
        fake_.reset();
        exitCodes_.clear();
        window_ = std::make_unique<DownloaderWindow>();
        window_->startWaitMs = 5;
        window_->endProgram = [this](int code) { exitCodes_.push_back(code); };
        window_->show();
    }

    void cleanup() { window_.reset(); }

    void theLayoutOfTheForm() {
        DownloaderWindow& w = *window_;
        QCOMPARE(w.size(), QSize(554, 103));
        QCOMPARE(w.progressBar->geometry(), QRect(16, 32, 520, 32));
        QCOMPARE(w.statusLine->geometry(), QRect(200, 32, 176, 32));
        QCOMPARE(w.closeButton->text(), QString("X"));
        QCOMPARE(w.titleLine->caption(), platform::Text("Quorvel器   -   迅雷为你加速"));
        QCOMPARE(w.progressCaption->caption(), platform::Text("已  下  载："));
        QCOMPARE(w.speedLabel->caption(), platform::Text("无法识别速度"));
        QCOMPARE(w.progressBar->minimum(), 0);
        QCOMPARE(w.progressBar->maximum(), 100);
        QVERIFY(!w.pollTimer->isActive());
    }

    void aWrongArgumentCountIsRefused_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void aWrongArgumentCountIsRefused() {
        QFETCH(int, count);
        testsupport::MessageBoxWatcher watcher;
        watcher.arm();
        create(std::vector<platform::Text>(static_cast<size_t>(count), "x"));
        QVERIFY(watcher.seen);
        QCOMPARE(watcher.body, text("初始化失败..."));
        QCOMPARE(watcher.title, text("信息："));
        QCOMPARE(watcher.icon, QMessageBox::NoIcon);
        QCOMPARE(exitCodes_, std::vector<int>{0});
        QCOMPARE(fake_.calls(), QString());
        QCOMPARE(window_->statusLine->caption(), platform::Text(""));
    }

    void theStartHandsTheTaskToTheEngine() {
        startTask();
        const QString target = exui::qstr(platform::programDir() + "/铃声下载目录/abc.mp3");
        QCOMPARE(fake_.calls(), "init;create:" + target + "|http://h/x/abc.mp3|(null);");
        QCOMPARE(window_->taskId, 7);
        QCOMPARE(window_->pos(), QPoint(0, 0));
        QCOMPARE(window_->pollTimer->interval(), 500);
    }

    void theStartTakesTwoSecondsWithItsStatusTexts() {
        window_->startWaitMs = 1000;
        QStringList seen;
        QTimer::singleShot(500, [&] { seen << exui::qstr(window_->statusLine->caption()); });
        QTimer::singleShot(1500, [&] { seen << exui::qstr(window_->statusLine->caption()); });
        QElapsedTimer timer;
        timer.start();
        create({"a.mp3", "http://h/a.mp3"});
        QVERIFY(timer.elapsed() >= 2000);
        QCOMPARE(seen, QStringList({text("初始化下载引擎成功..."), text("正在识别任务ID...")}));
    }

    void aFailedEngineStartStillTriesTheTask() {
        fake_.reset(0, 0x10000001);
        QStringList seen;
        window_->startWaitMs = 100;
        QTimer::singleShot(50, [&] { seen << exui::qstr(window_->statusLine->caption()); });
        create({"a.mp3", "http://h/a.mp3"});
        QCOMPARE(seen, QStringList({text("初始化下载引擎失败...")}));
        QCOMPARE(window_->statusLine->caption(), platform::Text("尚未进行初始化！"));
    }

    void aRefusedTaskShowsTheEngineMessageAndNeverPolls_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("unsupported protocol") << 0x10000002 << text("不支持的协议，目前只支持HTTP和FTP！");
        QTest::newRow("empty string") << 0x10000006 << text("字符串是空串！");
        QTest::newRow("outside the table") << 0x12345678 << text("未知错误！");
    }
    void aRefusedTaskShowsTheEngineMessageAndNeverPolls() {
        QFETCH(int, code);
        QFETCH(QString, message);
        fake_.reset(1, code);
        create({"a.mp3", "gopher://h/a"});
        QCOMPARE(exui::qstr(window_->statusLine->caption()), message);
        QVERIFY(!window_->pollTimer->isActive());
    }

    void aPollShowsStatusSizesAndProgress_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<qulonglong>("received");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("bar");
        const QString unchanged = text("开始下载....");
        QTest::newRow("size not yet known") << 0 << 0 << 0ull << 0ull << text("已经建立连接...") << "0 KB/0M" << "0M" << 0;
        QTest::newRow("half a megabyte") << 0 << 2 << 2621440ull << 524288ull << text("正在下载...") << "512 KB/2.5M" << "2.5M" << 20;
        QTest::newRow("exactly a megabyte") << 0 << 2 << 2621440ull << 1048576ull << text("正在下载...") << "1024 KB/2.5M" << "2.5M" << 40;
        QTest::newRow("a byte more") << 0 << 2 << 2621440ull << 1048577ull << text("正在下载...") << "1 M /2.5M" << "2.5M" << 40;
        QTest::newRow("1.3 megabytes") << 0 << 2 << 2621440ull << 1363149ull << text("正在下载...") << "1.3 M /2.5M" << "2.5M" << 52;
        QTest::newRow("a thousand megabytes") << 0 << 2 << 1048576000ull << 0ull << text("正在下载...") << "0 KB/1000M" << "1000M" << 0;
        QTest::newRow("paused") << 0 << 10 << 100ull << 50ull << text("暂停...") << "0.05 KB/0M" << "0M" << 50;
        QTest::newRow("a status outside the table") << 0 << 1 << 100ull << 25ull << unchanged << "0.02 KB/0M" << "0M" << 25;
        QTest::newRow("a failing query") << 0x1000000B << 2 << 100ull << 25ull << text("任务不存在！") << "0 KB/0M" << "0M" << 0;
    }
    void aPollShowsStatusSizesAndProgress() {
        QFETCH(int, result);
        QFETCH(int, status);
        QFETCH(qulonglong, total);
        QFETCH(qulonglong, received);
        QFETCH(QString, statusLine);
        QFETCH(QString, progress);
        QFETCH(QString, size);
        QFETCH(int, bar);
        fake_.step(result, status, total, received);
        startTask();
        window_->pollTimer->start(500);
        window_->onPollTimer();
        QCOMPARE(exui::qstr(window_->statusLine->caption()), statusLine);
        QCOMPARE(exui::qstr(window_->progressLabel->caption()), progress);
        QCOMPARE(exui::qstr(window_->fileSizeLabel->caption()), size);
        QCOMPARE(window_->progressBar->value(), bar);
        QVERIFY(window_->pollTimer->isActive());
        QCOMPARE(window_->speedLabel->caption(), platform::Text("无法识别速度"));
    }

    void pausedThenDownloadingAgain() {
        fake_.step(0, 10, 0, 0);
        fake_.step(0, 2, 0, 0);
        startTask();
        window_->onPollTimer();
        QCOMPARE(window_->statusLine->caption(), platform::Text("暂停..."));
        window_->onPollTimer();
        QCOMPARE(window_->statusLine->caption(), platform::Text("正在下载..."));
    }

    void aFailureStopsPollingAndKeepsTheWindow() {
        fake_.step(0, 2, 1000, 500);
        fake_.step(0, 12, 1000, 600);
        startTask();
        window_->pollTimer->start(500);
        window_->onPollTimer();
        QCOMPARE(window_->progressBar->value(), 50);
        window_->onPollTimer();
        QCOMPARE(window_->statusLine->caption(), platform::Text("下载失败..."));
        QVERIFY(!window_->pollTimer->isActive());
        QCOMPARE(window_->progressBar->value(), 60);
        QVERIFY(fake_.calls().endsWith("query:7;stop:7;"));
        QVERIFY(exitCodes_.empty());
        QVERIFY(window_->isVisible());
    }

    void completionTellsTheUserAndEndsWithCodeZero() {
        fake_.step(0, 11, 1000, 1000);
        startTask();
        window_->pollTimer->start(500);
        testsupport::MessageBoxWatcher watcher;
        watcher.arm();
        window_->onPollTimer();
        QVERIFY(watcher.seen);
        QCOMPARE(watcher.body, text("下载完毕..."));
        QCOMPARE(watcher.title, text("信息："));
        QCOMPARE(window_->statusLine->caption(), platform::Text("下载完毕..."));
        QVERIFY(!window_->pollTimer->isActive());
        QVERIFY(fake_.calls().endsWith("query:7;stop:7;"));
        QCOMPARE(exitCodes_, std::vector<int>{0});
        QCOMPARE(window_->progressLabel->caption(), platform::Text(""));  // the sizes are not written
    }

    void theCloseButtonShutsTheEngineDownAndEnds() {
        startTask();
        QTest::mouseClick(window_->closeButton, Qt::LeftButton);
        QVERIFY(fake_.calls().endsWith("uninit;"));
        QCOMPARE(exitCodes_, std::vector<int>{0});
    }

    void aCloseRequestShutsTheEngineDownAndEnds() {
        startTask();
        window_->close();
        QVERIFY(fake_.calls().endsWith("uninit;"));
        QTRY_COMPARE(exitCodes_, std::vector<int>{0});
    }

    void toWideTextKeepsTheTerminator() {
        QCOMPARE(downloader::toWideText("铃"), platform::ByteSet("\xC3\x94\0\0", 4));
        QCOMPARE(downloader::toWideText(""), platform::ByteSet());
    }
};

QTEST_MAIN(DownloaderWindowTest)
#include "downloader_window_test.moc"
