#include "exui/file_manager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>

namespace exui {
namespace {

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

// A file manager that starts on the call may take a while to answer.
constexpr int kAnswerMs = 5000;

bool fileManagerOffered(const QDBusConnection& bus) {
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    if (bus.interface()->isServiceRegistered(kFileManager).value()) return true;
    return bus.interface()->activatableServiceNames().value().contains(kFileManager);
}

QDBusMessage showItemsCall(const std::filesystem::path& file) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManager, QStringLiteral("/org/freedesktop/FileManager1"), kFileManager,
        QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(fileAddress(file).toEncoded())} << QString();
    return call;
}

// No answer in time counts as shown: the call reached a file manager that is
// slow to come up, and a second window of the folder would only be in its way.
bool shownBy(const QDBusMessage& answer) {
    return answer.type() == QDBusMessage::ReplyMessage ||
           answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply");
}

void openFolderOf(const std::filesystem::path& file) {
    (void)QDesktopServices::openUrl(fileAddress(file.parent_path()));
}

}  // namespace

QUrl fileAddress(const std::filesystem::path& path) {
    const QByteArray bytes(path.native().data(), static_cast<qsizetype>(path.native().size()));
    return QUrl::fromEncoded(QByteArray("file://") + bytes.toPercentEncoding("/"),
                             QUrl::StrictMode);
}

ShownBy showInFileManager(const std::filesystem::path& file, const QDBusConnection& bus) {
    if (fileManagerOffered(bus) &&
        shownBy(QDBusConnection(bus).call(showItemsCall(file), QDBus::Block, kAnswerMs)))
        return ShownBy::fileManager;
    openFolderOf(file);
    return ShownBy::folder;
}

void showInFileManagerLater(const std::filesystem::path& file, const QDBusConnection& bus) {
    if (!fileManagerOffered(bus)) {
        openFolderOf(file);
        return;
    }
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(showItemsCall(file), kAnswerMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [file](QDBusPendingCallWatcher* finished) {
                         if (!shownBy(finished->reply())) openFolderOf(file);
                         finished->deleteLater();
                     });
}

}  // namespace exui
