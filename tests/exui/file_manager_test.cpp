// Showing a stored file: over D-Bus to a file manager on a private bus of the
// test's own, else its folder through the desktop's handler, noted here.
#include "exui/file_manager.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using exui::ShownBy;

namespace {

const QString kName = QStringLiteral("org.freedesktop.FileManager1");

// A session bus of the test's own, with the service folder given.
struct PrivateBus {
    QTemporaryDir folder;
    QProcess daemon;
    QString address;

    bool start(bool activatableFileManager) {
        const QString services = folder.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        if (activatableFileManager) {
            // A file manager that the bus would start, but whose program is gone.
            QFile service(services + QStringLiteral("/org.freedesktop.FileManager1.service"));
            if (!service.open(QIODevice::WriteOnly)) return false;
            service.write(
                "[D-BUS Service]\nName=org.freedesktop.FileManager1\n"
                "Exec=/nonexistent/file-manager\n");
        }
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) return false;
        config.write(QStringLiteral("<busconfig><type>session</type>"
                                    "<listen>unix:path=%1</listen><servicedir>%2</servicedir>"
                                    "<auth>EXTERNAL</auth><policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>")
                         .arg(folder.filePath(QStringLiteral("bus")), services)
                         .toUtf8());
        config.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(),
                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000)) return false;
        while (!daemon.canReadLine())
            if (!daemon.waitForReadyRead(5000)) return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
};

// A file manager on its own thread and connection, which notes what it is
// asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QMutex mutex;
    QList<QStringList> shown;
    QStringList startupIds;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
        const QMutexLocker lock(&mutex);
        shown << uris;
        startupIds << startupId;
    }
};

// The desktop's handler of file: addresses, for the folder.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& address) { opened << address; }
};

}  // namespace

class FileManagerTest : public QObject {
    Q_OBJECT

    static qsizetype shownCount(FakeFileManager& fileManager) {
        const QMutexLocker lock(&fileManager.mutex);
        return fileManager.shown.size();
    }

    FolderOpener folders_;
    const std::filesystem::path file_ = "/home/u/铃声下载目录/晨曦花开DJ版 (2).mp3";
    const QUrl folder_ = QUrl(QStringLiteral("file:///home/u/铃声下载目录"));

private slots:
    void initTestCase() {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders_, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init() { folders_.opened.clear(); }

    void anAddressKeepsThePathsOwnBytes_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("plain") << QByteArray("/home/u/a.mp3");
        QTest::newRow("Chinese and a space") << QByteArray("/home/u/铃声 (2).mp3");
        QTest::newRow("marks of an address") << QByteArray("/d/a#b?c%d;e.mp3");
        QTest::newRow("not UTF-8") << QByteArray("/d/a\xFF\xFE.mp3");
    }
    void anAddressKeepsThePathsOwnBytes() {
        QFETCH(QByteArray, path);
        const QUrl address = exui::fileAddress(path.toStdString());
        QVERIFY(address.isValid());
        QCOMPARE(address.scheme(), QStringLiteral("file"));
        QVERIFY(address.host().isEmpty());
        QCOMPARE(QByteArray::fromPercentEncoding(address.path(QUrl::FullyEncoded).toLatin1()),
                 path);
        QVERIFY(address.query().isEmpty());
        QVERIFY(address.fragment().isEmpty());
    }

    void withoutABusTheFolderOpens() {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        QCOMPARE(exui::showInFileManager(file_, none), ShownBy::folder);
        QCOMPARE(folders_.opened, QList<QUrl>{folder_});
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }

    void aBusWithoutAFileManagerOpensTheFolder_data() {
        QTest::addColumn<bool>("activatable");
        QTest::addColumn<bool>("waits");
        QTest::newRow("no file manager at all") << false << true;
        QTest::newRow("one that cannot be started") << true << true;
        QTest::newRow("no file manager, not waiting") << false << false;
        QTest::newRow("one that cannot be started, not waiting") << true << false;
    }
    void aBusWithoutAFileManagerOpensTheFolder() {
        QFETCH(bool, activatable);
        QFETCH(bool, waits);
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("no dbus-daemon");
        PrivateBus bus;
        QVERIFY(bus.start(activatable));
        {
            const QDBusConnection client =
                QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
            QVERIFY(client.isConnected());
            if (waits) {
                QCOMPARE(exui::showInFileManager(file_, client), ShownBy::folder);
            } else {
                exui::showInFileManagerLater(file_, client);
                QTRY_COMPARE_WITH_TIMEOUT(folders_.opened, QList<QUrl>{folder_}, 10000);
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QCOMPARE(folders_.opened, QList<QUrl>{folder_});
    }

    void aFileManagerShowsTheFile_data() {
        QTest::addColumn<bool>("waits");
        QTest::newRow("waiting for its answer") << true;
        QTest::newRow("not waiting") << false;
    }
    void aFileManagerShowsTheFile() {
        QFETCH(bool, waits);
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("no dbus-daemon");
        PrivateBus bus;
        QVERIFY(bus.start(false));
        QThread thread;
        FakeFileManager fileManager;
        fileManager.moveToThread(&thread);
        thread.start();
        {
            QDBusConnection served =
                QDBusConnection::connectToBus(bus.address, QStringLiteral("served"));
            QVERIFY(served.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                          &fileManager, QDBusConnection::ExportScriptableSlots));
            QVERIFY(served.registerService(kName));
            const QDBusConnection client =
                QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
            if (waits) {
                QCOMPARE(exui::showInFileManager(file_, client), ShownBy::fileManager);
            } else {
                exui::showInFileManagerLater(file_, client);
                QTRY_VERIFY_WITH_TIMEOUT(shownCount(fileManager) == 1, 10000);
                // The answer, which must not open the folder too, is handled
                // before that to a later call of the same file manager: its
                // connection answers in order, and the client hands the
                // answers on in order.
                QDBusPendingCallWatcher later(client.asyncCall(QDBusMessage::createMethodCall(
                    served.baseService(), QStringLiteral("/"),
                    QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"))));
                QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), 10000);
                QVERIFY2(!later.isError(), qPrintable(later.error().message()));
                QCoreApplication::sendPostedEvents();
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("served"));
        thread.quit();
        thread.wait();
        const QMutexLocker lock(&fileManager.mutex);
        QCOMPARE(fileManager.shown.size(), 1);
        QCOMPARE(fileManager.shown[0],
                 QStringList{QString::fromLatin1(exui::fileAddress(file_).toEncoded())});
        QCOMPARE(QUrl(fileManager.shown[0][0]).toLocalFile(), QString::fromStdString(file_));
        QCOMPARE(fileManager.startupIds, QStringList{QString()});
        QVERIFY(folders_.opened.isEmpty());
    }
};

QTEST_MAIN(FileManagerTest)
#include "file_manager_test.moc"
