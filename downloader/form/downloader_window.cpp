#include "downloader/form/downloader_window.h"

#include "downloader/form/window_place.h"
#include "exui/file_manager.h"
#include "exui/placement.h"
#include "exui/qtext.h"
#include "exui/skin.h"
#include "exui/skin_window.h"
#include "exui/wait.h"
#include "exui/window_title.h"

#include <QCloseEvent>
#include <QFile>
#include <QMouseEvent>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace downloader {
namespace {

using namespace platform::literals;
using platform::Text;

// Every caption of the window is bold, in the pack's CJK face, with a
// character height in pixels.
QFont boldFont(int pixelHeight) {
    QFont font(exui::uiFontFamily());
    font.setBold(true);
    font.setPixelSize(pixelHeight);
    return font;
}

exui::Label* label(QWidget* parent, const Text& name, QRect place, const Text& caption,
                   int pixelHeight) {
    auto* control = new exui::Label(parent, name, place, caption);
    control->setFont(boldFont(pixelHeight));
    return control;
}

}  // namespace

DownloaderWindow::DownloaderWindow()
    : QWidget(nullptr, Qt::FramelessWindowHint), sound_(new QSoundEffect(this)) {
    setObjectName(exui::qstr("下载窗口"_gbk));
    setWindowTitle(QString());
    setFixedSize(554, 103);
    move(50, 50);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("downloader--DownloaderWindow { background: qlineargradient("
                       "x1:0, y1:0, x2:0, y2:1, stop:0 #eef4fb, stop:1 #cfe0f3);"
                       " border: 1px solid #6f93c2; }"));

    pollTimer = new QTimer(this);
    pollTimer->setObjectName(exui::qstr("时钟1"_gbk));
    connect(pollTimer, &QTimer::timeout, this, [this] { session.onPollTimer(); });

    statusLine = label(this, "透明标签1"_gbk, {200, 32, 176, 32}, "", 19);
    statusLine->setAttribute(Qt::WA_TranslucentBackground);
    statusLine->setStyleSheet(QStringLiteral("background: transparent;"));
    speedLabel = label(this, "标签_下载速度"_gbk, {432, 72, 104, 24}, "无法识别速度"_gbk, 12);
    progressLabel = label(this, "标签_当前进度"_gbk, {256, 72, 104, 24}, "", 12);
    fileSizeLabel = label(this, "标签_文件大小"_gbk, {80, 72, 104, 24}, "", 12);
    speedCaption = label(this, "标签4"_gbk, {368, 72, 64, 24}, "下载速度："_gbk, 12);
    progressCaption = label(this, "标签3"_gbk, {192, 72, 64, 24}, "已  下  载："_gbk, 12);
    fileSizeCaption = label(this, "标签2"_gbk, {16, 72, 64, 24}, "文件大小："_gbk, 12);
    closeButton = new exui::Button(this, "超级按钮1"_gbk, {520, 0, 36, 24}, "X");
    closeButton->setFont(boldFont(20));
    closeButton->setFlat(true);
    closeButton->setAccessibleName(QStringLiteral("关闭"));
    // The window has no title (the title line is drawn in it): it is
    // named by its title line.
    setAccessibleName(exui::qstr("Quorvel器 - 高速引擎为你加速"_gbk));
    connect(closeButton, &QPushButton::clicked, this, [this] { session.onCloseButtonClicked(); });
    titleLine =
        label(this, "标签1"_gbk, {16, 0, 304, 24}, "Quorvel器   -   高速引擎为你加速"_gbk, 16);
    progressBar = new QProgressBar(this);
    exui::place(progressBar, "进度条1"_gbk, {16, 32, 520, 32});
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setAccessibleName(exui::qstr("下载进度"_gbk));
    // The status line lies over the middle of the bar.
    statusLine->raise();

    endProgramWith = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    };
    showFileWith = [this](const std::filesystem::path& file) {
        if (exui::showInFileManager(file) != exui::ShownBy::nothing) return;
        // The box stays until the user has copied the path: the program ends after it.
        exui::showUnopened(QStringLiteral("这台电脑的桌面没有能显示文件的程序（文件管理器）。") +
                               QStringLiteral("可以复制文件的位置，在别的程序里打开："),
                           QFile::decodeName(QByteArray::fromStdString(file.native())), this, true);
    };
    // Without a runtime folder the window takes a slot by its process id.
    slotFolder = qgetenv("XDG_RUNTIME_DIR").toStdString();
    engine.onMissing = [this](const Text& message) {
        exui::systemMessageBox(message, "Download", exui::BoxIcon::error, this);
    };
}

void DownloaderWindow::showInPlace() {
    if (!slot_) slot_ = WindowSlot::take(slotFolder);
    if (QScreen* screen = quorvelScreen()) {
        setScreen(screen);
        // Cascaded over Quorvel's window below its caption bar, where it
        // says where that is; else down the screen's side.
        if (const std::optional<QRect> over = quorvelWindow(*screen))
            exui::placeWindow(*this, {exui::Placing::cascaded, *over, slot_->number(),
                                      exui::SkinWindow::kCaptionHeight});
        else
            move(slotPlace(screen->availableGeometry(), size(), slot_->number()));
    }
    show();
}

void DownloaderWindow::colourProgressBar() {
    progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #7d9bc4; background: #f4f7fb; }"
                       "QProgressBar::chunk { background-color: rgb(0, 128, 0); }"));
}

void DownloaderWindow::setStatus(const Text& text) { statusLine->setCaption(text); }

void DownloaderWindow::setSizes(const Text& received, const Text& fileSize) {
    progressLabel->setCaption(received);
    fileSizeLabel->setCaption(fileSize);
}

void DownloaderWindow::setProgress(int percent) { progressBar->setValue(percent); }

void DownloaderWindow::setPollPeriod(int milliseconds) {
    if (milliseconds <= 0)
        pollTimer->stop();
    else
        pollTimer->start(milliseconds);
}

void DownloaderWindow::wait(int milliseconds) { exui::waitProcessingEvents(milliseconds); }

void DownloaderWindow::playSound(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return;
    sound_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    sound_->play();
}

void DownloaderWindow::showMessage(const Text& text, const Text& caption) {
    exui::systemMessageBox(text, caption, exui::BoxIcon::none, this);
}

bool DownloaderWindow::showCompletion(const Text& text, const std::u16string& secondLine,
                                      const Text& caption) {
    // Over this window, below its title line.
    return exui::systemMessageBoxWithAction(text, secondLine, caption, "打开所在文件夹"_gbk,
                                            exui::BoxIcon::none, this,
                                            titleLine->geometry().bottom() + 1);
}

void DownloaderWindow::showInFolder(const std::filesystem::path& file) { showFileWith(file); }

void DownloaderWindow::endProgram(int code) { endProgramWith(code); }

void DownloaderWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    exui::clearWindowTitle(this);
}

void DownloaderWindow::closeEvent(QCloseEvent* event) {
    session.onDownloaderCloseRequest();
    event->accept();
    // The start-up window's closing ends the program, also during the waits
    // of the start, before the event loop runs.
    QTimer::singleShot(0, this, [this] { endProgram(0); });
}

void DownloaderWindow::mousePressEvent(QMouseEvent* event) {
    // The strip has no title bar of its own: it moves from anywhere.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

}  // namespace downloader
