#include "browser/shell/desktop.h"

#include "exui/qtext.h"
#include "platform/process.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace shell {
namespace {

// The started program learns the screen of Quorvel's window, so that its own
// window opens on that screen.
std::vector<std::string> screenOfQuorvel() {
    const QWidget* window = QApplication::activeWindow();
    if (window == nullptr)
        for (const QWidget* topLevel : QApplication::topLevelWidgets())
            if (topLevel->isVisible() && topLevel->isWindow() && topLevel->parent() == nullptr) {
                window = topLevel;
                break;
            }
    const QScreen* screen = window != nullptr ? window->screen() : QApplication::primaryScreen();
    if (screen == nullptr) return {};
    return {"QUORVEL_SCREEN=" + screen->name().toStdString()};
}

QUrl fileUrl(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.native())));
}

void openFolderWithDefaultHandler(const std::filesystem::path& folder) {
    (void)QDesktopServices::openUrl(fileUrl(folder));
}

// ShowItems where a file manager offers it (running or startable on
// demand); its folder when there is none or the call fails.
void showFileOverDBus(const std::filesystem::path& file) {
    static const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    const bool offered =
        names != nullptr && (names->isServiceRegistered(service).value() ||
                             names->activatableServiceNames().value().contains(service));
    if (!offered) {
        openFolderWithDefaultHandler(file.parent_path());
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                       service, QStringLiteral("ShowItems"));
    call << QStringList{fileUrl(file).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    const std::filesystem::path folder = file.parent_path();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [folder](QDBusPendingCallWatcher* w) {
                         if (w->isError()) openFolderWithDefaultHandler(folder);
                         w->deleteLater();
                     });
}

}  // namespace

Desktop& desktop() {
    static Desktop instance{
        [](const platform::Text& address) {
            (void)QDesktopServices::openUrl(QUrl::fromUserInput(exui::qstr(address)));
        },
        [](const std::filesystem::path& program, const std::vector<platform::Text>& arguments) {
            (void)platform::startDetached(program, arguments, screenOfQuorvel());
        },
        openFolderWithDefaultHandler, showFileOverDBus};
    return instance;
}

void openLink(const platform::Text& address) { desktop().open(address); }

void openOutsideAddress(const platform::Text& address) {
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
