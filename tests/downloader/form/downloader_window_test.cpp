// The downloader's form: its layout, its controls and timer wired to the
// session, with the fake engine beside the program, and its place on two
// screens side by side.
#include "downloader/form/downloader_window.h"
#include "downloader/form/window_place.h"
#include "downloader/progress_text.h"
#include "exui/qtext.h"
#include "exui/skin_window.h"
#include "fake_opener.h"
#include "message_box_watcher.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/places.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

using downloader::DownloaderWindow;
using platform::Text;
using namespace platform::literals;

namespace {

// Runs the downloader's real window against the fake engine. A test scripts the engine's answers
// through FakeEngine, starts a task through the window's session, then reads the controls, the
// message boxes and the exit codes that the window hands to a callback. The fake's script and call
// log are globals of a library loaded once in the process, so they are reset before a test and a
// new window is built. The box helpers poll by timer and must be armed before the test waits.
// main() lays out two screens before QApplication exists, and the placement tests rest on that
// layout.
struct FakeEngine {
    void* library = ::dlopen((platform::programDir() / "libXLDownload.so").c_str(), RTLD_NOW);
    void reset() {
        // The engine starts successfully (1) and creates tasks without error (0). The script is
        // empty after this, so a query fails with xlNoSuchTask until a step is added.
        reinterpret_cast<void (*)(int32_t, int32_t)>(::dlsym(library, "fakeEngineReset"))(1, 0);
    }
    // Steps are played one per query and the last one repeats for later queries, so a test that
    // needs a steady state adds a single step.
    void step(int32_t result, int32_t status, uint64_t total, uint64_t received) {
        reinterpret_cast<void (*)(int32_t, int32_t, uint64_t, uint64_t)>(
            ::dlsym(library, "fakeEngineAddStep"))(result, status, total, received);
    }
    // Call this before the task starts: the fake takes the path the task was created with only
    // while its stored path is empty. The buffer lives just for this call, which is enough because
    // the fake keeps its own copy. Mode 0 is the honest answer.
    void storedPath(const std::string& utf8) {
        const std::u16string units = platform::toUtf16(utf8, platform::kCodePageUtf8);
        reinterpret_cast<void (*)(const char16_t*, int)>(
            ::dlsym(library, "fakeEngineSetStoredPath"))(units.c_str(), 0);
    }
    // The pointer leads into the fake's growing log, so the text is copied into a QString that
    // later calls to the engine cannot change.
    QString calls() {
        return QString::fromUtf8(
            reinterpret_cast<const char* (*)()>(::dlsym(library, "fakeEngineCalls"))());
    }
};

// Clicks the button of that caption in the next message box, noting the
// window's bar and sizes as they were when the box appeared.
struct BoxClicker {
    QString button;
    // Must be set before arm(), since the controls are read through it without a check.
    const DownloaderWindow* window = nullptr;
    bool seen = false;
    QString secondLine;
    QString shownLine;  // as the box's label shows it, and its tip
    QString tip;
    bool oneLine = false;
    QRect boxGeometry;
    int barAtBox = -1;
    Text receivedAtBox, sizeAtBox;

    // The pending timer holds this object's address, so the clicker has to stay where it is until
    // the box has been found.
    void arm() {
        QTimer::singleShot(20, [this] { clickWhenShown(); });
    }

private:
    // Takes the first visible message box, records the state and then clicks. It returns without
    // setting a new timer, so one arm() deals with one box.
    void clickWhenShown() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            seen = true;
            secondLine = box->informativeText();
            // This is the object name Qt itself gives the label of the informative text. Without
            // such a label the line, the tip and oneLine keep their defaults.
            if (auto* label =
                    box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
                shownLine = label->text();
                tip = label->toolTip();
                // The height its text takes at the width it has.
                // One line: the label does not wrap, and is as wide as its text.
                oneLine = !label->wordWrap() && !label->text().contains(QLatin1Char('\n')) &&
                          label->width() >= label->fontMetrics().horizontalAdvance(label->text());
            }
            // Geometry and captions are read before the click, because the click closes the box
            // and lets the window carry on towards its end.
            boxGeometry = box->frameGeometry();
            barAtBox = window->progressBar->value();
            receivedAtBox = window->progressLabel->caption();
            sizeAtBox = window->fileSizeLabel->caption();
            // The caption must match exactly. With no match nothing is clicked, the box stays open
            // and the test's wait for an exit code runs out.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
        // No box yet: look again in 20 ms, so the test need not know when the box will come.
        QTimer::singleShot(20, [this] { clickWhenShown(); });
    }
};

// Notes the path in the box of what the desktop could not open, and closes it.
struct UnopenedBoxWatcher {
    bool seen = false;
    QString target;
    void arm() {
        QTimer::singleShot(20, [this] { closeWhenShown(); });
    }

private:
    void closeWhenShown() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QDialog*>(widget);
                box && box->objectName() == QStringLiteral("unopenedBox") && box->isVisible()) {
                seen = true;
                // The path is read while the box is still open; accept() then lets the window go
                // on to end the program.
                target = box->findChild<QLineEdit*>(QStringLiteral("unopenedTarget"))->text();
                box->accept();
                return;
            }
        QTimer::singleShot(20, [this] { closeWhenShown(); });
    }
};

QString text(const Text& gbk) { return exui::qstr(gbk); }

}  // namespace

class DownloaderWindowTest : public QObject {
    Q_OBJECT

    FakeEngine fake_;
    std::unique_ptr<DownloaderWindow> window_;
    std::vector<int> exitCodes_;
    std::vector<std::filesystem::path> shown_;
    // The windows of a test share this folder for their slots, which is how a second window learns
    // that the first place is taken, without touching the folder a real run would use.
    testsupport::TemporaryFolder slots_;

    // Builds a window whose outer effects are caught: ending the program notes the code instead of
    // stopping the test process, and showing a file notes its path. With realDesktop the window
    // keeps its own way of showing a file.
    std::unique_ptr<DownloaderWindow> newWindow(bool realDesktop = false) {
        auto window = std::make_unique<DownloaderWindow>();
        window->endProgramWith = [this](int code) { exitCodes_.push_back(code); };
        if (!realDesktop)
            window->showFileWith = [this](const std::filesystem::path& file) {
                shown_.push_back(file);
            };
        window->slotFolder = slots_.path();
        return window;
    }

    // The session's start waits inside the call, so shortening the wait to 5 ms keeps tests quick,
    // and the last status of the start already stands when the call returns.
    void startTask() {
        window_->session.startWaitMs = 5;
        window_->session.onDownloaderWindowCreated({"abc.mp3", "http://h/x/abc.mp3"});
        QCOMPARE(window_->statusLine->caption(), "开始下载...."_gbk);
    }

private slots:
    // A failure here makes Qt Test skip the test functions, which would otherwise look up symbols
    // through a null handle.
    void initTestCase() { QVERIFY2(fake_.library != nullptr, ::dlerror()); }

    // Qt Test calls this before each test function and each data row. The two variables are
    // cleared because a placement test may have set them, and they would steer the next window's
    // place.
    void init() {
        fake_.reset();
        exitCodes_.clear();
        shown_.clear();
        qunsetenv(downloader::kScreenVariable);
        qunsetenv(downloader::kWindowVariable);
        window_ = newWindow();
        window_->show();
    }

    // Also runs after a failed test, so the window and the slot it holds are gone before the next
    // one is built.
    void cleanup() { window_.reset(); }

    void theLayoutOfTheForm() {
        DownloaderWindow& w = *window_;
        QCOMPARE(w.size(), QSize(554, 103));
        QCOMPARE(w.progressBar->geometry(), QRect(16, 32, 520, 32));
        // The status line lies on the progress bar: same top and height, and its x from 200 to 375
        // falls inside the bar's 16 to 535.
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
            // caption() is the full status, while text() is what is drawn and may be shortened.
            // The drawn text must fit, and if it differs from the status the tip has to carry the
            // whole of it.
            QVERIFY(metrics.horizontalAdvance(window_->statusLine->text()) <=
                    window_->statusLine->contentsRect().width());
            QVERIFY(window_->statusLine->text() == exui::qstr(status) ||
                    window_->statusLine->toolTip() == exui::qstr(status));
        }
    }

    void theStartTakesTwoSecondsWithItsStatusTextsAndStartsTheTimer() {
        // Every status text the start shows while it waits, in order, and
        // when it was first seen.
        QStringList seen;
        QList<qint64> seenAt;
        QElapsedTimer timer;
        QTimer look;
        // This timer fires while the start is still waiting, which shows that the wait keeps the
        // event loop running. Only a change of text is noted, so repeated looks at one status add
        // a single entry.
        connect(&look, &QTimer::timeout, [&] {
            const QString now = exui::qstr(window_->statusLine->caption());
            if (seen.isEmpty() || seen.last() != now) {
                seen << now;
                seenAt << timer.elapsed();
            }
        });
        look.start(5);
        timer.start();
        window_->session.onDownloaderWindowCreated({"a.mp3", "http://h/a.mp3"});
        // Stopped before the event loop runs again, so the text set at the very end of the start
        // does not enter the list.
        look.stop();
        QVERIFY(timer.elapsed() >= 2000);
        QCOMPARE(seen,
                 QStringList({text("初始化下载引擎成功..."_gbk), text("正在识别任务ID..."_gbk)}));
        QVERIFY(seenAt[1] >= 1000);  // the first shows for a second at least
        QVERIFY(window_->pos() != QPoint(0, 0));
        QVERIFY(window_->pollTimer->isActive());
        QCOMPARE(window_->pollTimer->interval(), 500);
    }

    void theTimerPollsAndTheBarFollows() {
        // 500 of 1000 bytes puts the bar at 50. 500 / 1024 rounds to 0.49 KB, and 1000 bytes are
        // under 0.001 M, which rounds to 0M.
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
        // The fake repeats its last step, so a timer still running would be told of the completion
        // again at every poll.
        QVERIFY(!window_->pollTimer->isActive());
        QVERIFY(shown_.empty());
    }

    void theBoxShowsTheStoredFileInItsFolder() {
        // 48 KB fetched between two polls: the last poll knew nothing yet.
        const std::filesystem::path stored = platform::downloadDir() / "abc (2).mp3";
        fake_.storedPath(stored.string());
        fake_.step(0, 0, 0, 0);
        // 49152 / 1024 is 48 KB and 49152 / 1048576 is 0.046875, shown as 0.05M. The bar goes from
        // 0 straight to 100, and the controls must show this before the box opens, not after it
        // closes.
        fake_.step(0, 11, 49152, 49152);
        startTask();
        BoxClicker clicker;
        clicker.button = QStringLiteral("打开所在文件夹");
        clicker.window = window_.get();
        clicker.arm();
        QTRY_COMPARE(exitCodes_, std::vector<int>{0});
        QVERIFY(clicker.seen);
        QCOMPARE(clicker.barAtBox, 100);
        QCOMPARE(clicker.receivedAtBox, "48 KB/0.05M"_gbk);
        QCOMPARE(clicker.sizeAtBox, "0.05M"_gbk);
        QCOMPARE(clicker.secondLine, QString::fromStdU16String(downloader::storedFileLine(stored)));
        // The file shown is the one the engine reports, with its \"(2)\", not the abc.mp3 the task
        // was started with.
        QCOMPARE(shown_, std::vector<std::filesystem::path>{stored});
    }

    // The box is as wide as its line, which never breaks inside a word, up to
    // the screen's width, where the path loses its middle; it lies over its
    // own window, below the window's title line, within the screen.
    void theCompletionBoxFitsItsLineOverItsWindow_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("elided");
        QTest::newRow("a path that wrapped")
            << QStringLiteral("/home/user/音乐/铃声下载目录") << false;
        QString deep = QStringLiteral("/home/user");
        // Forty folders add about 350 characters, far more than a screen 1280 pixels wide can show
        // on one line. The last folder ends in 39, which the check of the shortened line's end
        // relies on.
        for (int i = 0; i < 40; ++i) deep += QStringLiteral("/铃声下载目录%1").arg(i);
        QTest::newRow("a path wider than the screen") << deep << true;
    }
    void theCompletionBoxFitsItsLineOverItsWindow() {
        QFETCH(QString, folder);
        QFETCH(bool, elided);
        const std::filesystem::path stored =
            std::filesystem::path(folder.toStdString()) / "晨曦花开DJ版 (2).mp3";
        fake_.storedPath(stored.string());
        fake_.step(0, 11, 49152, 49152);
        // Away from the corner, so a box placed without regard to the window would not pass by
        // chance.
        window_->move(300, 200);
        startTask();
        BoxClicker clicker;
        clicker.button = QStringLiteral("OK");
        clicker.window = window_.get();
        clicker.arm();
        QTRY_VERIFY(clicker.seen);
        QTRY_COMPARE(exitCodes_, std::vector<int>{0});
        const QString line = QString::fromStdU16String(downloader::storedFileLine(stored));
        QVERIFY2(clicker.oneLine, "the line was broken");
        const QRect screen = window_->screen()->availableGeometry();
        QVERIFY(screen.contains(clicker.boxGeometry));
        // A shortened line keeps the start of the file name and the last folder, with the ellipsis
        // (U+2026) between them, and the tip holds the full line.
        if (elided) {
            QVERIFY(clicker.shownLine.contains(QChar(0x2026)));
            QVERIFY(clicker.shownLine.startsWith(QStringLiteral("「晨曦花开")));
            QVERIFY(clicker.shownLine.endsWith(QStringLiteral("铃声下载目录39")));
            QCOMPARE(clicker.tip, line);
        } else {
            QCOMPARE(clicker.shownLine, line);
        }
        const QRect window = window_->frameGeometry();
        QVERIFY(clicker.boxGeometry.intersects(window));
        // The right side is the title line's last pixel row in screen coordinates, so the box has
        // to start below it.
        QVERIFY(clicker.boxGeometry.top() > window_->titleLine->mapToGlobal(QPoint(0, 0)).y() +
                                                window_->titleLine->height() - 1);
        if (!elided) QVERIFY(clicker.boxGeometry.center().x() - window.center().x() < 2);
    }

    // A minimal desktop: no file manager, no program for folders. The user
    // is told so, with the file's path to copy, before the program ends.
    void aFolderThatCannotBeOpenedIsSaidWithThePath() {
        const testsupport::FakeOpener failing(3);
        // The window from init() has a stub for showing files; this one replaces it so that the
        // real way of opening a folder is taken and meets the failing opener.
        window_ = newWindow(true);
        window_->show();
        const std::filesystem::path stored = platform::downloadDir() / "abc (2).mp3";
        fake_.storedPath(stored.string());
        fake_.step(0, 11, 49152, 49152);
        startTask();
        BoxClicker clicker;
        clicker.button = QStringLiteral("打开所在文件夹");
        clicker.window = window_.get();
        clicker.arm();
        // Both helpers are armed now because the test waits just once: the clicker answers the
        // first box, and this one keeps looking until the second appears.
        UnopenedBoxWatcher unopened;
        unopened.arm();
        // Longer than the default five seconds of QTRY_COMPARE, as the window goes through its
        // real attempt to open the folder before it ends.
        QTRY_COMPARE_WITH_TIMEOUT(exitCodes_, std::vector<int>{0}, 15000);
        QVERIFY(unopened.seen);
        QCOMPARE(unopened.target, QString::fromStdString(stored.string()));
        QCOMPARE(failing.opened().size(), size_t(1));
    }

    void theWindowOpensOnTheScreenOfQuorvelsWindow_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("screen");
        QTest::newRow("the second screen") << QStringLiteral("right") << QStringLiteral("right");
        QTest::newRow("a screen that is gone")
            << QStringLiteral("HDMI-9") << QGuiApplication::primaryScreen()->name();
        QTest::newRow("no hint") << QString() << QGuiApplication::primaryScreen()->name();
    }
    void theWindowOpensOnTheScreenOfQuorvelsWindow() {
        QFETCH(QString, named);
        QFETCH(QString, screen);
        if (!named.isEmpty()) qputenv(downloader::kScreenVariable, named.toUtf8());
        // With the cursor on the primary screen, the named screen has to win over the cursor's in
        // the first row, and the fallback rows do not depend on where the pointer happened to be.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
        window_->showInPlace();
        QCOMPARE(window_->screen()->name(), screen);
        QVERIFY(window_->screen()->availableGeometry().contains(window_->frameGeometry()));
        // A window that was never placed would sit at the corner of the desktop or of its screen.
        QVERIFY(window_->pos() != QPoint(0, 0));
        QVERIFY(window_->pos() != window_->screen()->geometry().topLeft());
    }

    void twoWindowsNeverLieOnTopOfEachOther() {
        qputenv(downloader::kScreenVariable, "right");
        window_->showInPlace();
        const auto second = newWindow();
        second->showInPlace();
        QCOMPARE(second->screen()->name(), QStringLiteral("right"));
        QVERIFY(!second->frameGeometry().intersects(window_->frameGeometry()));
        // A window placed again keeps its slot.
        const QPoint first = window_->pos();
        window_->showInPlace();
        QCOMPARE(window_->pos(), first);
        // A closed window's slot goes to the next window.
        window_.reset();
        const auto third = newWindow();
        third->showInPlace();
        QCOMPARE(third->pos(), first);
    }

    void quorvelsWindowIsReadInTheScreensPixels_data() {
        QTest::addColumn<QByteArray>("told");
        QTest::addColumn<QRect>("read");  // null: nothing read
        // The numbers are told relative to the screen's corner. The right screen begins at x 1280,
        // so 100 becomes 1380; its y is 0, and the size is taken as it is.
        QTest::newRow("a frame") << QByteArray("100,50,655,572") << QRect(1380, 50, 655, 572);
        QTest::newRow("spaces around the numbers")
            << QByteArray(" 100, 50 ,655,572 ") << QRect(1380, 50, 655, 572);
        QTest::newRow("left of the screen's corner")
            << QByteArray("-20,-10,655,572") << QRect(1260, -10, 655, 572);
        QTest::newRow("three numbers") << QByteArray("100,50,655") << QRect();
        QTest::newRow("five numbers") << QByteArray("1,2,3,4,5") << QRect();
        QTest::newRow("words") << QByteArray("a,b,c,d") << QRect();
        QTest::newRow("no width") << QByteArray("100,50,0,572") << QRect();
        QTest::newRow("empty") << QByteArray("") << QRect();
    }
    void quorvelsWindowIsReadInTheScreensPixels() {
        QFETCH(QByteArray, told);
        QFETCH(QRect, read);
        qputenv(downloader::kWindowVariable, told);
        // value(1) gives null instead of failing when there is no second screen, so the next check
        // can report it.
        const QScreen* right = QGuiApplication::screens().value(1);
        QVERIFY(right != nullptr && right->name() == QStringLiteral("right"));
        const std::optional<QRect> frame = downloader::quorvelWindow(*right);
        QCOMPARE(frame.has_value(), !read.isNull());
        if (frame) QCOMPARE(*frame, read);
    }

    void theWindowsCascadeOverQuorvelsBelowItsCaption() {
        qputenv(downloader::kScreenVariable, "right");
        qputenv(downloader::kWindowVariable, "100,50,655,572");
        // The told frame in desktop coordinates: 1280 + 100 across, 0 + 50 down.
        const QRect quorvel(1380, 50, 655, 572);
        window_->showInPlace();
        const auto second = newWindow();
        second->showInPlace();
        const QRect first = window_->frameGeometry();
        const QRect next = second->frameGeometry();
        for (const QRect& place : {first, next}) {
            QVERIFY(second->screen()->availableGeometry().contains(place));
            // Over Quorvel's window, its caption bar uncovered.
            QVERIFY(place.top() >= quorvel.top() + exui::SkinWindow::kCaptionHeight);
            QVERIFY(place.left() > quorvel.left() && place.top() < quorvel.bottom());
        }
        // One a step from the other: each one's title line shows.
        QVERIFY(first.topLeft() != next.topLeft());
        // The two may overlap here, unlike windows placed without a told frame, but by no less
        // than a title line's height apart.
        QVERIFY(std::abs(first.top() - next.top()) >= window_->titleLine->height());
    }

    void theSlotsFillTheScreenThenStartAgainToTheRight() {
        const QRect screen(1280, 0, 800, 400);
        const QSize size(554, 103);
        QList<QRect> places;
        for (int slot = 0; slot < 8; ++slot) {
            // slotPlace works on numbers alone, so a small screen that does not exist can be used.
            // Windows may overlap once the rows are full, but no two of the eight share a corner.
            const QRect place(downloader::slotPlace(screen, size, slot), size);
            QVERIFY2(screen.contains(place), qPrintable(QString::number(slot)));
            for (const QRect& other : places) QVERIFY(place.topLeft() != other.topLeft());
            places << place;
        }
        QVERIFY(!places[0].intersects(places[1]));
        QVERIFY(!places[1].intersects(places[2]));
        // Three windows of height 103 take 309 of the 400 pixels and a fourth would need 412, so
        // slot 3 goes back to the top row, moved sideways.
        QCOMPARE(places[3].top(), places[0].top());
        // A screen lower than a window still gets it at its top.
        QCOMPARE(downloader::slotPlace(QRect(0, 0, 300, 50), size, 5).y(), 24);
    }

    void theCloseButtonShutsTheEngineDownAndEnds() {
        startTask();
        QTest::mouseClick(window_->closeButton, Qt::LeftButton);
        // Shutting the engine down must be the last call it gets. The exit code is there as soon
        // as the click returns, so no waiting is needed.
        QVERIFY(fake_.calls().endsWith("uninit;"));
        QCOMPARE(exitCodes_, std::vector<int>{0});
    }

    void aCloseRequestShutsTheEngineDownAndEnds() {
        startTask();
        window_->close();
        QVERIFY(fake_.calls().endsWith("uninit;"));
        // Here the code is waited for, since the end need not have come by the time close()
        // returns.
        QTRY_COMPARE(exitCodes_, std::vector<int>{0});
    }
};

int main(int argc, char** argv) {
    // Two screens side by side; the second is the one Quorvel names.
    const testsupport::TemporaryFolder folder;
    const QString config = QString::fromStdString((folder.path() / "screens.json").string());
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    // The order matters: the first screen becomes the primary one, and the tests expect \"right\"
    // at index 1. Placing it at x 1280 makes the screens touch without overlapping.
    file.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 800},
        {"name": "right", "x": 1280, "y": 0, "width": 1920, "height": 1080}]})");
    file.close();
    // Qt reads this when QApplication is constructed, so it must be set, and the file written and
    // closed, before that.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    // A desktop without a session bus: no file manager to ask.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QApplication app(argc, argv);
    DownloaderWindowTest test;
    // The exit status is the number of failed tests, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}
#include "downloader_window_test.moc"
