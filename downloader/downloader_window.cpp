/*
 * Builds the fixed-size, frameless download window and runs one engine task from it. The
 * constructor lays out the controls and sets the two hooks, endProgram and engine.onMissing,
 * before any engine call is made. onDownloaderWindowCreated() then starts the engine and the task,
 * and a timer drives onPollTimer(), which turns the state of taskId into captions and bar
 * position. Every way out goes through endProgram, after the engine has been told to stop the task
 * or shut down if it was started.
 */
#include "downloader/downloader_window.h"

#include "downloader/progress_text.h"
#include "engine/xldownload.h"
#include "exui/qtext.h"
#include "exui/skin.h"
#include "exui/ui_thread.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace downloader {
namespace {

// Every caption of the window is bold, in the pack's CJK face, with a
// character height in pixels.
QFont boldFont(int pixelHeight) {
    QFont font(exui::uiFontFamily());
    font.setBold(true);
    // The size is in pixels, not points, so the captions keep fitting the fixed pixel rectangles
    // whatever the screen's resolution setting.
    font.setPixelSize(pixelHeight);
    return font;
}

exui::Label* label(QWidget* parent, const char* name, QRect place, const platform::Text& caption,
                   int pixelHeight) {
    auto* control = new exui::Label(parent, name, place, caption);
    control->setFont(boldFont(pixelHeight));
    return control;
}

}  // namespace

// The first conversion only counts, the second fills the buffer. Because -1 stands for "up to the
// NUL", that NUL is counted too: one Chinese character, two bytes in GBK, becomes 2 units and so 4
// bytes.
platform::ByteSet toWideText(const platform::Text& text) {
    const char* source = text.empty() ? nullptr : text.c_str();
    const int n = platform::multiByteToWideChar(platform::kCodePageGbk, 0, source, -1, nullptr, 0);
    std::u16string units(static_cast<size_t>(n), u'\0');
    if (n > 0) (void)platform::multiByteToWideChar(platform::kCodePageGbk, 0, source, -1, units.data(), n);
    return platform::ByteSet(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

DownloaderWindow::DownloaderWindow()
    : QWidget(nullptr, Qt::FramelessWindowHint), sound_(new QSoundEffect(this)) {
    setObjectName(exui::qstr("下载窗口"));
    setWindowTitle(QString());
    setFixedSize(554, 103);
    move(50, 50);
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    // Qt style sheets write the :: of a class name as --. Naming the class also keeps the gradient
    // and the border from spreading to the child controls.
    setStyleSheet(QStringLiteral("downloader--DownloaderWindow { background: qlineargradient("
                                 "x1:0, y1:0, x2:0, y2:1, stop:0 #eef4fb, stop:1 #cfe0f3);"
                                 " border: 1px solid #6f93c2; }"));

    // The window is the timer's parent and deletes it, so there is no delete for it here.
    pollTimer = new QTimer(this);
    pollTimer->setObjectName(exui::qstr("时钟1"));
    connect(pollTimer, &QTimer::timeout, this, &DownloaderWindow::onPollTimer);

    statusLine = label(this, "透明标签1", {200, 32, 176, 32}, "", 19);
    // Without a transparent background the label would cover the part of the progress bar that
    // lies under it.
    statusLine->setAttribute(Qt::WA_TranslucentBackground);
    statusLine->setStyleSheet(QStringLiteral("background: transparent;"));
    speedLabel = label(this, "标签_下载速度", {432, 72, 104, 24}, "无法识别速度", 12);
    progressLabel = label(this, "标签_当前进度", {256, 72, 104, 24}, "", 12);
    fileSizeLabel = label(this, "标签_文件大小", {80, 72, 104, 24}, "", 12);
    speedCaption = label(this, "标签4", {368, 72, 64, 24}, "下载速度：", 12);
    progressCaption = label(this, "标签3", {192, 72, 64, 24}, "已  下  载：", 12);
    fileSizeCaption = label(this, "标签2", {16, 72, 64, 24}, "文件大小：", 12);
    closeButton = new exui::Button(this, "超级按钮1", {520, 0, 36, 24}, "X");
    closeButton->setFont(boldFont(20));
    closeButton->setFlat(true);
    closeButton->setAccessibleName(exui::qstr("关闭"));
    connect(closeButton, &QPushButton::clicked, this, &DownloaderWindow::onCloseButtonClicked);
    titleLine = label(this, "标签1", {16, 0, 304, 24}, "Quorvel器   -   迅雷为你加速", 16);
    // Qt stacks a later child above its earlier siblings, so the bar would hide the status line if
    // that were not raised once the bar exists.
    progressBar = new QProgressBar(this);
    exui::place(progressBar, "进度条1", {16, 32, 520, 32});
    // The range matches the percentage that onPollTimer() computes.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    // The status line lies over the middle of the bar.
    statusLine->raise();

    // _Exit() runs no destructors or exit handlers and need not flush the C streams, so pending
    // output is flushed first. No cleanup placed in a destructor happens on this way out.
    endProgram = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    };
    engine.onMissing = [](const platform::Text& message) {
        exui::systemMessageBox(message, "Download", exui::BoxIcon::error);
    };
}

platform::Text DownloaderWindow::completionSoundFile() {
    return platform::programDir() + "/data/down_voice.wav";
}

// Zero or less stops the polling. Starting a timer that already runs restarts it with the new
// period.
void DownloaderWindow::setTimerPeriod(int milliseconds) {
    if (milliseconds <= 0)
        pollTimer->stop();
    else
        pollTimer->start(milliseconds);
}

int32_t DownloaderWindow::startDownloadTask(const platform::Text& targetPath,
                                            const platform::Text& sourceAddress,
                                            const platform::Text& referrer, int32_t& newTaskId) {
    // All three texts are converted from GBK, the path included. They stay in locals because the
    // pointers handed to the engine lead into them and end with this method.
    const platform::ByteSet path = toWideText(targetPath);
    const platform::ByteSet address = toWideText(sourceAddress);
    const platform::ByteSet from = toWideText(referrer);
    auto wide = [](const platform::ByteSet& bytes) {
        return bytes.empty() ? nullptr : reinterpret_cast<const char16_t*>(bytes.data());
    };
    return engine.urlDownloadToFile(wide(path), wide(address), wide(from), &newTaskId);
}

void DownloaderWindow::onDownloaderWindowCreated(const std::vector<platform::Text>& arguments) {
    move(0, 0);
    commandArgs = arguments;
    // Exactly two arguments are needed, the file name and then the address; this test is what
    // makes the indexing of commandArgs further down valid. The return matters as well, since
    // endProgram is a replaceable hook that may come back.
    if (commandArgs.size() != 2) {
        exui::systemMessageBox("初始化失败...", "信息：", exui::BoxIcon::none);
        endProgram(0);
        return;
    }
    progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #7d9bc4; background: #f4f7fb; }"
        "QProgressBar::chunk { background-color: rgb(0, 128, 0); }"));
    // Non-zero is success for this call, whereas the task calls below report success as 0. After a
    // failure the method still goes on, and the task's result replaces this caption.
    statusLine->setCaption(engine.initDownloadEngine() != 0 ? "初始化下载引擎成功..."
                                                            : "初始化下载引擎失败...");
    // Events are handled during the wait, so the window paints and can also be closed before the
    // task has been started.
    exui::waitProcessingEvents(startWaitMs);
    statusLine->setCaption("正在识别任务ID...");
    exui::waitProcessingEvents(startWaitMs);

    const platform::Text targetPath = platform::programDir() + "/铃声下载目录/" + commandArgs[0];
    const platform::Text& sourceAddress = commandArgs[1];
    const int32_t result = startDownloadTask(targetPath, sourceAddress, "", taskId);
    if (result == 0) {
        statusLine->setCaption("开始下载....");
        // Polls twice a second, and only once the engine has accepted the task and filled in
        // taskId.
        setTimerPeriod(500);
    } else {
        statusLine->setCaption(engineErrorText(result));
    }
}

void DownloaderWindow::onPollTimer() {
    int32_t taskStatus = 0;
    uint64_t totalSize = 0;
    uint64_t receivedSize = 0;
    const int32_t result = engine.queryTaskInfo(taskId, &taskStatus, &totalSize, &receivedSize);
    // The error text is shown but the timer runs on, so a later tick can replace it with a normal
    // status.
    if (result != 0) {
        statusLine->setCaption(engineErrorText(result));
    } else {
        switch (taskStatus) {
            case xlTaskConnected: statusLine->setCaption("已经建立连接..."); break;
            case xlTaskDownloading: statusLine->setCaption("正在下载..."); break;
            case xlTaskPaused: statusLine->setCaption("暂停..."); break;
            case xlTaskComplete: {
                statusLine->setCaption("下载完毕...");
                const QString sound = exui::qstr(completionSoundFile());
                // The sound is optional: without the file the completion goes on in silence.
                // play() returns at once, and the message box below keeps the program alive while
                // it is heard.
                if (QFileInfo::exists(sound)) {
                    sound_->setSource(QUrl::fromLocalFile(sound));
                    sound_->play();
                }
                // Must come before the message box, which waits for the user: a tick arriving
                // meanwhile would run the completion a second time.
                setTimerPeriod(0);
                engine.stopTask(taskId);
                exui::systemMessageBox("下载完毕...", "信息：", exui::BoxIcon::none);
                endProgram(0);
                return;
            }
            // Unlike completion, a failure leaves the window open and goes on to show the last
            // known sizes. With the timer stopped, this caption stays.
            case xlTaskFailed:
                statusLine->setCaption("下载失败...");
                setTimerPeriod(0);
                engine.stopTask(taskId);
                break;
            default: break;
        }
    }
    progressLabel->setCaption(receivedText(receivedSize, totalSize));
    fileSizeLabel->setCaption(fileSizeText(totalSize));
    // Guards the division while the size is still unknown. The result is truncated, so 3 of 8
    // bytes, 37.5 percent, puts the bar at 37.
    if (totalSize != 0)
        progressBar->setValue(static_cast<int>(std::trunc(static_cast<double>(receivedSize) * 100.0 /
                                                          static_cast<double>(totalSize))));
}

// Ends the program directly, without passing through closeEvent().
void DownloaderWindow::onCloseButtonClicked() {
    engine.uninitDownloadEngine();
    endProgram(0);
}

void DownloaderWindow::onDownloaderCloseRequest() { engine.uninitDownloadEngine(); }

// Handles a close that comes from outside the button, such as one from the window manager. The
// engine is shut down at once, but the end of the program is queued with a zero delay, so this
// event is finished before the hook runs.
void DownloaderWindow::closeEvent(QCloseEvent* event) {
    onDownloaderCloseRequest();
    event->accept();
    // The start-up window's closing ends the program, also during the waits
    // of the start, before the event loop runs.
    QTimer::singleShot(0, this, [this] { endProgram(0); });
}

void DownloaderWindow::mousePressEvent(QMouseEvent* event) {
    // Remembers where in the window the pointer went down, since a frameless window has no title
    // bar to drag. With the window at (50, 50) and a press at (60, 70), the offset is (10, 20).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void DownloaderWindow::mouseMoveEvent(QMouseEvent* event) {
    // Taking the offset away keeps the same spot under the pointer: with (10, 20) held, a pointer
    // at (160, 120) puts the corner at (150, 100). buttons() is tested because button() reports no
    // button for move events.
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragOffset_);
    QWidget::mouseMoveEvent(event);
}

}  // namespace downloader
