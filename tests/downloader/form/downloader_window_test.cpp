// The downloader's form: its layout, and its controls and timer wired to the
// session, with the fake engine beside the program.
#include "downloader/form/downloader_window.h"
#include "exui/qtext.h"
#include "message_box_watcher.h"
#include "platform/files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

using downloader::DownloaderWindow;
using platform::Text;
using namespace platform::literals;

namespace {

struct FakeEngine {
    void* library = ::dlopen((platform::programDir() / "libXLDownload.so").c_str(), RTLD_NOW);
    void reset() {
        reinterpret_cast<void (*)(int32_t, int32_t)>(::dlsym(library, "fakeEngineReset"))(1, 0);
    }
    void step(int32_t result, int32_t status, uint64_t total, uint64_t received) {
        reinterpret_cast<void (*)(int32_t, int32_t, uint64_t, uint64_t)>(
            ::dlsym(library, "fakeEngineAddStep"))(result, status, total, received);
    }
    QString calls() {
        return QString::fromUtf8(
            reinterpret_cast<const char* (*)()>(::dlsym(library, "fakeEngineCalls"))());
    }
};

QString text(const Text& gbk) { return exui::qstr(gbk); }

}  // namespace

class DownloaderWindowTest : public QObject {
    Q_OBJECT

    FakeEngine fake_;
    std::unique_ptr<DownloaderWindow> window_;
    std::vector<int> exitCodes_;

    void startTask() {
        window_->session.startWaitMs = 5;
        window_->session.onDownloaderWindowCreated({"abc.mp3", "http://h/x/abc.mp3"});
        QCOMPARE(window_->statusLine->caption(), "开始下载...."_gbk);
    }

private slots:
    void initTestCase() { QVERIFY2(fake_.library != nullptr, ::dlerror()); }

    void init() {
        fake_.reset();
        exitCodes_.clear();
        window_ = std::make_unique<DownloaderWindow>();
        window_->endProgramWith = [this](int code) { exitCodes_.push_back(code); };
        window_->show();
    }

    void cleanup() { window_.reset(); }

    void theLayoutOfTheForm() {
        DownloaderWindow& w = *window_;
        QCOMPARE(w.size(), QSize(554, 103));
        QCOMPARE(w.progressBar->geometry(), QRect(16, 32, 520, 32));
        QCOMPARE(w.statusLine->geometry(), QRect(200, 32, 176, 32));
        QCOMPARE(w.closeButton->text(), QString("X"));
        QCOMPARE(w.titleLine->caption(), "Quorvel器   -   高速引擎为你加速"_gbk);
        QCOMPARE(w.progressCaption->caption(), "已  下  载："_gbk);
        QCOMPARE(w.speedLabel->caption(), "无法识别速度"_gbk);
        QCOMPARE(w.progressBar->minimum(), 0);
        QCOMPARE(w.progressBar->maximum(), 100);
        QVERIFY(!w.pollTimer->isActive());
    }

    void everyStatusTextFitsTheStatusLine() {
        for (const Text& status :
             {"初始化下载引擎成功..."_gbk, "不支持的协议，目前只支持HTTP和FTP！"_gbk}) {
            window_->setStatus(status);
            QCOMPARE(window_->statusLine->caption(), status);
            const QFontMetrics metrics(window_->statusLine->font());
            QVERIFY(metrics.horizontalAdvance(window_->statusLine->text()) <=
                    window_->statusLine->contentsRect().width());
            QVERIFY(window_->statusLine->text() == exui::qstr(status) ||
                    window_->statusLine->toolTip() == exui::qstr(status));
        }
    }

    void theStartTakesTwoSecondsWithItsStatusTextsAndStartsTheTimer() {
        QStringList seen;
        QTimer::singleShot(500, [&] { seen << exui::qstr(window_->statusLine->caption()); });
        QTimer::singleShot(1500, [&] { seen << exui::qstr(window_->statusLine->caption()); });
        QElapsedTimer timer;
        timer.start();
        window_->session.onDownloaderWindowCreated({"a.mp3", "http://h/a.mp3"});
        QVERIFY(timer.elapsed() >= 2000);
        QCOMPARE(seen,
                 QStringList({text("初始化下载引擎成功..."_gbk), text("正在识别任务ID..."_gbk)}));
        QCOMPARE(window_->pos(), QPoint(0, 0));
        QVERIFY(window_->pollTimer->isActive());
        QCOMPARE(window_->pollTimer->interval(), 500);
    }

    void theTimerPollsAndTheBarFollows() {
        fake_.step(0, 2, 1000, 500);
        startTask();
        QTRY_COMPARE(window_->progressBar->value(), 50);
        QCOMPARE(window_->statusLine->caption(), "正在下载..."_gbk);
        QCOMPARE(window_->progressLabel->caption(), "0.49 KB/0M"_gbk);
    }

    void completionTellsTheUserAndEnds() {
        fake_.step(0, 11, 1000, 1000);
        startTask();
        testsupport::MessageBoxWatcher watcher;
        watcher.arm();
        QTRY_VERIFY(watcher.seen);
        QCOMPARE(watcher.body, text("下载完毕..."_gbk));
        QCOMPARE(watcher.title, text("信息："_gbk));
        QCOMPARE(watcher.icon, QMessageBox::NoIcon);
        QTRY_COMPARE(exitCodes_, std::vector<int>{0});
        QVERIFY(!window_->pollTimer->isActive());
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
};

QTEST_MAIN(DownloaderWindowTest)
#include "downloader_window_test.moc"
