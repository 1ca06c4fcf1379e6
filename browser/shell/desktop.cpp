/*
 * Passes requests for links, folders, files and programs to a table of four functions held by
 * desktop(). The defaults use Qt's desktop services, the file manager helper and a detached
 * process start, and ignore the results they get back. A started program is also told the name of
 * the screen that this program is on.
 */
#include "browser/shell/desktop.h"

#include "exui/file_manager.h"
#include "exui/qtext.h"
#include "platform/process.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace shell {
namespace {

// The started program learns the screen of Quorvel's window, so that its own
// window opens on that screen.
std::vector<std::string> screenOfQuorvel() {
    const QWidget* window = QApplication::activeWindow();
    // With no active window, the first visible top-level window without a parent decides the
    // screen, and failing that the primary screen does.
    if (window == nullptr)
        for (const QWidget* topLevel : QApplication::topLevelWidgets())
            if (topLevel->isVisible() && topLevel->isWindow() && topLevel->parent() == nullptr) {
                window = topLevel;
                break;
            }
    const QScreen* screen = window != nullptr ? window->screen() : QApplication::primaryScreen();
    // With no screen at all the program is started without the hint.
    if (screen == nullptr) return {};
    return {"QUORVEL_SCREEN=" + screen->name().toStdString()};
}

void openFolderWithDefaultHandler(const std::filesystem::path& folder) {
    (void)QDesktopServices::openUrl(exui::fileAddress(folder));
}

void showFileLater(const std::filesystem::path& file) { exui::showInFileManagerLater(file); }

}  // namespace

Desktop& desktop() {
    // Built on the first call and returned by reference, so an entry replaced by a caller stays
    // replaced for the functions below.
    static Desktop instance{
        [](const platform::Text& address) {
            (void)QDesktopServices::openUrl(QUrl::fromUserInput(exui::qstr(address)));
        },
        [](const std::filesystem::path& program, const std::vector<platform::Text>& arguments) {
            (void)platform::startDetached(program, arguments, screenOfQuorvel());
        },
        openFolderWithDefaultHandler, showFileLater};
    return instance;
}

void openLink(const platform::Text& address) { desktop().open(address); }

void openOutsideAddress(const platform::Text& address) {
    const QString scheme = QUrl(exui::qstr(address)).scheme().toLower();
    // Other schemes, such as file, are ignored silently, and so is an address without a scheme.
    if (scheme == "http" || scheme == "https" || scheme == "ftp") desktop().open(address);
}

void startProgram(const std::filesystem::path& program,
                  const std::vector<platform::Text>& arguments) {
    desktop().start(program, arguments);
}

void openFolder(const std::filesystem::path& folder) { desktop().openFolder(folder); }

void showInFileManager(const std::filesystem::path& file) { desktop().showFile(file); }

}  // namespace shell
