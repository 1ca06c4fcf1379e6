/*
 * Opens links, folders and files and starts programs through one table of four functions, which
 * desktop() builds on its first call. The public functions only call through that table, so
 * replacing an entry redirects the requests made after it. The default entries that open something
 * pass along a callback that shows a box if the desktop had nothing to open it with, and the entry
 * that starts a program adds NAME=value strings telling it where this program's window is.
 */
#include "browser/shared/desktop.h"

#include "exui/file_manager.h"
#include "exui/qtext.h"
#include "platform/process.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace shell {
namespace {

// The started program learns the screen of Quorvel's window and where that
// window is on it (its frame, in the screen's pixels from its top left
// corner), so that its own window opens over it.
std::vector<std::string> screenOfQuorvel() {
    const QWidget* window = QApplication::activeWindow();
    // The window that owns the one in front: the main window.
    while (window != nullptr && window->parentWidget() != nullptr)
        window = window->parentWidget()->window();
    // No window is active, for instance while another application has the focus: the first visible
    // top-level window without a parent stands in.
    if (window == nullptr)
        for (const QWidget* topLevel : QApplication::topLevelWidgets())
            if (topLevel->isVisible() && topLevel->isWindow() && topLevel->parent() == nullptr) {
                window = topLevel;
                break;
            }
    const QScreen* screen = window != nullptr ? window->screen() : QApplication::primaryScreen();
    if (screen == nullptr) return {};
    std::vector<std::string> hints = {"QUORVEL_SCREEN=" + screen->name().toStdString()};
    // Without a visible window only the screen's name is given, no position.
    if (window != nullptr && window->isVisible()) {
        const qreal ratio = screen->devicePixelRatio();
        // The frame is made relative to its screen before scaling. With a screen starting at
        // (1920, 0), a ratio of 1.5 and an 800 by 600 frame at (2020, 40), the hint reads
        // 150,60,1200,900.
        const QRect frame = window->frameGeometry().translated(-screen->geometry().topLeft());
        const auto pixels = [ratio](int value) { return std::to_string(qRound(value * ratio)); };
        hints.push_back("QUORVEL_WINDOW=" + pixels(frame.x()) + "," + pixels(frame.y()) + "," +
                        pixels(frame.width()) + "," + pixels(frame.height()));
    }
    return hints;
}

// What the desktop could not open is said in a box over the window that
// asked, with the path or address to copy.
exui::Opened sayWhenUnopened(const QString& text, const QString& target) {
    // Taken now, since another window may be active when the result comes. The QPointer turns null
    // if the window is destroyed in the meantime, so the box never gets a dangling parent.
    QPointer<QWidget> asking = QApplication::activeWindow();
    return [text, target, asking](bool opened) {
        if (!opened) exui::showUnopened(text, target, asking.data(), false);
    };
}

QString shownPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

void openAddress(const platform::Text& address) {
    const QString shown = exui::qstr(address);
    exui::openOnDesktop(
        QUrl::fromUserInput(shown),
        sayWhenUnopened(QStringLiteral("这台电脑的桌面没有能打开这个网址的程序（网页浏览器）。") +
                            QStringLiteral("可以复制网址，在别的程序里打开："),
                        shown));
}

void openFolderOnDesktop(const std::filesystem::path& folder) {
    exui::openOnDesktop(
        exui::fileAddress(folder),
        sayWhenUnopened(QStringLiteral("这台电脑的桌面没有能打开文件夹的程序（文件管理器）。") +
                            QStringLiteral("可以复制文件夹的位置，在别的程序里打开："),
                        shownPath(folder)));
}

void showFileLater(const std::filesystem::path& file) {
    exui::showInFileManagerLater(
        file, QDBusConnection::sessionBus(),
        sayWhenUnopened(QStringLiteral("这台电脑的桌面没有能显示文件的程序（文件管理器）。") +
                            QStringLiteral("可以复制文件的位置，在别的程序里打开："),
                        shownPath(file)));
}

}  // namespace

Desktop& desktop() {
    static Desktop instance{
        openAddress,
        [](const std::filesystem::path& program, const std::vector<platform::Text>& arguments) {
            (void)platform::startDetached(program, arguments, screenOfQuorvel());
        },
        openFolderOnDesktop, showFileLater};
    return instance;
}

void openLink(const platform::Text& address) { desktop().open(address); }

void openOutsideAddress(const platform::Text& address) {
    // Parsed as written, without the completion that fromUserInput does in openAddress: an address
    // with no scheme gives an empty one here and is dropped.
    const QString scheme = QUrl(exui::qstr(address)).scheme().toLower();
    if (scheme == "http" || scheme == "https" || scheme == "ftp") desktop().open(address);
}

void startProgram(const std::filesystem::path& program,
                  const std::vector<platform::Text>& arguments) {
    desktop().start(program, arguments);
}

void openFolder(const std::filesystem::path& folder) { desktop().openFolder(folder); }

void showInFileManager(const std::filesystem::path& file) { desktop().showFile(file); }

}  // namespace shell
