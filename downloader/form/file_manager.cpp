#include "downloader/form/file_manager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>

namespace downloader {
namespace {

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

// A file manager that starts on the call may take a while to answer.
constexpr int kAnswerMs = 5000;

bool fileManagerOffered(const QDBusConnection& bus) {
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    if (bus.interface()->isServiceRegistered(kFileManager).value()) return true;
    return bus.interface()->activatableServiceNames().value().contains(kFileManager);
}

}  // namespace

QUrl fileAddress(const std::filesystem::path& path) {
    const QByteArray bytes(path.native().data(), static_cast<qsizetype>(path.native().size()));
    return QUrl::fromEncoded(QByteArray("file://") + bytes.toPercentEncoding("/"),
                             QUrl::StrictMode);
}

ShownBy showInFileManager(const std::filesystem::path& file, const QDBusConnection& bus) {
    if (fileManagerOffered(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kFileManager, QStringLiteral("/org/freedesktop/FileManager1"), kFileManager,
            QStringLiteral("ShowItems"));
        call << QStringList{QString::fromLatin1(fileAddress(file).toEncoded())} << QString();
        const QDBusMessage answer = bus.call(call, QDBus::Block, kAnswerMs);
        // No answer in time: the call reached a file manager that is slow to
        // come up, and a second window of the folder would only be in its way.
        if (answer.type() == QDBusMessage::ReplyMessage ||
            answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
            return ShownBy::fileManager;
    }
    (void)QDesktopServices::openUrl(fileAddress(file.parent_path()));
    return ShownBy::folder;
}

}  // namespace downloader
