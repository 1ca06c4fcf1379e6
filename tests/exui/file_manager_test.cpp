// Showing a stored file: over D-Bus to a file manager on a private bus of the
// test's own, else its folder through the desktop's opener, a fake one that
// notes what it opens or fails as a minimal desktop's does.
#include "exui/file_manager.h"
#include "fake_opener.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

using exui::ShownBy;

namespace {

const QString kName = QStringLiteral("org.freedesktop.FileManager1");

// A session bus of the test's own, with the service folder given.
struct PrivateBus {
    // Declared before the daemon and so removed after it: the socket, the configuration and the
    // services stay in place as long as the daemon can use them.
    testsupport::TemporaryFolder temporary;
    QString filePath(const QString& name) const {
        return QString::fromStdString(temporary.path().string()) + QLatin1Char('/') + name;
    }
    QProcess daemon;
    QString address;

    // Writes a configuration, runs dbus-daemon with it and takes the bus's address from the first
    // line it prints. Any step that fails gives false, and the address is of use only after true.
    bool start(bool activatableFileManager) {
        // The only service folder the bus is told of. A file manager installed on the machine is
        // therefore never started by a test.
        const QString services = filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        if (activatableFileManager) {
            // A file manager that the bus would start, but whose program is gone.
            QFile service(services + QStringLiteral("/org.freedesktop.FileManager1.service"));
            if (!service.open(QIODevice::WriteOnly)) return false;
            service.write(
                "[D-BUS Service]\nName=org.freedesktop.FileManager1\n"
                "Exec=/nonexistent/file-manager\n");
        }
        QFile config(filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) return false;
        // The policy lets every client send and own names, which the fake file manager needs to
        // take its service name. Both paths are filled in by one call of arg, so a percent sign in
        // the first cannot be taken for a place marker.
        config.write(QStringLiteral("<busconfig><type>session</type>"
                                    "<listen>unix:path=%1</listen><servicedir>%2</servicedir>"
                                    "<auth>EXTERNAL</auth><policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>")
                         .arg(filePath(QStringLiteral("bus")), services)
                         .toUtf8());
        // Closed by hand because the file object lives on while the daemon reads it: text still in
        // its buffer would be missing. The service file above is closed by the end of its block.
        config.close();
        // Without forking, the daemon stays the process that QProcess started, so the destructor's
        // kill reaches it. The address is printed to standard output, where it is read below.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(),
                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000)) return false;
        // The line may arrive in pieces, so this waits again until it is whole. Each wait ends
        // after 5 seconds at most, or when the daemon exits, and then the start has failed.
        while (!daemon.canReadLine())
            if (!daemon.waitForReadyRead(5000)) return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus() {
        daemon.kill();
        // Waits for the end, so that neither the QProcess nor the folder is destroyed while the
        // daemon still runs.
        daemon.waitForFinished(5000);
    }
};

// A file manager on its own thread and connection, which notes what it is
// asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Guards both lists: they are written on the file manager's thread and read on the test's.
    QMutex mutex;
    QList<QStringList> shown;
    QStringList startupIds;

public slots:
    // Marked scriptable because the object is registered with its scriptable slots only. The
    // interface name that callers use comes from the class info above.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
        const QMutexLocker lock(&mutex);
        shown << uris;
        startupIds << startupId;
    }
};

}  // namespace

class FileManagerTest : public QObject {
    Q_OBJECT

    static qsizetype shownCount(FakeFileManager& fileManager) {
        const QMutexLocker lock(&fileManager.mutex);
        return fileManager.shown.size();
    }

    std::unique_ptr<testsupport::FakeOpener> opener_;
    // Chinese, a space and brackets make this a path that has to be escaped in an address. Its
    // folder is the one in folder_, so the two must be changed together.
    const std::filesystem::path file_ = "/home/u/铃声下载目录/晨曦花开DJ版 (2).mp3";
    const QUrl folder_ = QUrl(QStringLiteral("file:///home/u/铃声下载目录"));

private slots:
    // What the opener was given.
    QList<QUrl> opened() const {
        // Qt Test runs only private slots that return nothing, so this helper is not taken for a
        // test.
        QList<QUrl> addresses;
        for (const std::string& line : opener_->opened())
            addresses << QUrl::fromEncoded(QByteArray::fromStdString(line));
        return addresses;
    }

    // Runs before every test and every data row, so what was opened is counted from nothing each
    // time. The 0 makes an opener that succeeds; a test that needs another kind replaces it.
    void init() { opener_ = std::make_unique<testsupport::FakeOpener>(0); }
    void cleanup() { opener_.reset(); }

    void anAddressKeepsThePathsOwnBytes_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("plain") << QByteArray("/home/u/a.mp3");
        QTest::newRow("Chinese and a space") << QByteArray("/home/u/铃声 (2).mp3");
        QTest::newRow("marks of an address") << QByteArray("/d/a#b?c%d;e.mp3");
        // Held as bytes in the column, because a QString could not carry FF FE through unchanged.
        QTest::newRow("not UTF-8") << QByteArray("/d/a\xFF\xFE.mp3");
    }
    void anAddressKeepsThePathsOwnBytes() {
        QFETCH(QByteArray, path);
        const QUrl address = exui::fileAddress(path.toStdString());
        QVERIFY(address.isValid());
        QCOMPARE(address.scheme(), QStringLiteral("file"));
        QVERIFY(address.host().isEmpty());
        // Compares bytes, decoded from the fully encoded path, so nothing is lost on the way
        // through text. For /d/a#b?c%d;e.mp3 an unescaped # would end the path at /d/a and put the
        // rest in the fragment, which the last checks would also catch.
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
        QCOMPARE(opened(), QList<QUrl>{folder_});
        // Qt keeps a connection under its name until it is dropped, and another test uses the same
        // name.
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }

    void aBusWithoutAFileManagerOpensTheFolder_data() {
        QTest::addColumn<bool>("activatable");
        QTest::addColumn<bool>("waits");
        QTest::newRow("no file manager at all") << false << true;
        // Here the bus knows the name but fails to start its program, so the caller gets an error
        // from the start and not for an unknown name.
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
            // The inner block ends this handle before the name is dropped below, since Qt keeps a
            // connection open while a handle to it remains.
            const QDBusConnection client =
                QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
            QVERIFY(client.isConnected());
            if (waits) {
                QCOMPARE(exui::showInFileManager(file_, client), ShownBy::folder);
            } else {
                exui::showInFileManagerLater(file_, client);
                // Nothing has to be open yet when the call returns. The event loop has to run for
                // the bus's answer to arrive, which this polling does.
                QTRY_COMPARE_WITH_TIMEOUT(opened(), QList<QUrl>{folder_}, 10000);
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        // Checked again for both ways of calling: the folder was opened once, not once for each
        // attempt.
        QCOMPARE(opened(), QList<QUrl>{folder_});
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
        // The waiting call blocks the test's thread, so the file manager needs one of its own to
        // answer on. On the same thread the call could not be answered until it gave up.
        fileManager.moveToThread(&thread);
        thread.start();
        {
            QDBusConnection served =
                QDBusConnection::connectToBus(bus.address, QStringLiteral("served"));
            // The object is registered before the name is taken, so whoever finds the name also
            // finds the object.
            QVERIFY(served.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                          &fileManager, QDBusConnection::ExportScriptableSlots));
            QVERIFY(served.registerService(kName));
            const QDBusConnection client =
                QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
            if (waits) {
                QCOMPARE(exui::showInFileManager(file_, client), ShownBy::fileManager);
            } else {
                exui::showInFileManagerLater(file_, client);
                // Only shows that the request has arrived. Its answer may still be on the way to
                // the client, which is why the test goes on to the call below.
                QTRY_VERIFY_WITH_TIMEOUT(shownCount(fileManager) == 1, 10000);
                // The answer, which must not open the folder too, is handled
                // before that to a later call of the same file manager: its
                // connection answers in order, and the client hands the
                // answers on in order.
                QDBusPendingCallWatcher later(client.asyncCall(QDBusMessage::createMethodCall(
                    served.baseService(), QStringLiteral("/"),
                    QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"))));
                // Qt answers this ping itself, so the fake file manager needs no slot for it.
                QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), 10000);
                QVERIFY2(!later.isError(), qPrintable(later.error().message()));
                // Delivers what the answers have queued on this thread, so that a wrongly opened
                // folder would be noted before the last check.
                QCoreApplication::sendPostedEvents();
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("served"));
        thread.quit();
        // The thread must have ended before the file manager and the QThread are destroyed at the
        // end of the test.
        thread.wait();
        const QMutexLocker lock(&fileManager.mutex);
        QCOMPARE(fileManager.shown.size(), 1);
        // The file manager is given the address in its encoded form, as one entry; decoding it
        // again must lead to the same path.
        QCOMPARE(fileManager.shown[0],
                 QStringList{QString::fromLatin1(exui::fileAddress(file_).toEncoded())});
        QCOMPARE(QUrl(fileManager.shown[0][0]).toLocalFile(), QString::fromStdString(file_));
        QCOMPARE(fileManager.startupIds, QStringList{QString()});
        QVERIFY(opened().isEmpty());
    }

    // A minimal desktop: an opener that finds no program for a folder, or no
    // opener at all. The failure comes back as a value, waiting or not.
    void withoutAProgramForFoldersNothingShowsTheFile_data() {
        QTest::addColumn<bool>("hasOpener");
        QTest::newRow("an opener that fails") << true;
        QTest::newRow("no opener") << false;
    }
    void withoutAProgramForFoldersNothingShowsTheFile() {
        QFETCH(bool, hasOpener);
        // Ended first, because the assignment alone would create the new opener while the old one
        // is still there.
        opener_.reset();
        opener_ = std::make_unique<testsupport::FakeOpener>(hasOpener ? std::optional<int>(3)
                                                                      : std::nullopt);
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        QCOMPARE(exui::showInFileManager(file_, none), ShownBy::nothing);
        // Empty until the callback runs, which keeps "not answered yet" apart from the answer
        // false.
        std::optional<bool> answer;
        exui::showInFileManagerLater(file_, none, [&](bool shown) { answer = shown; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
        QCOMPARE(exui::openOnDesktopAndWait(QUrl(QStringLiteral("https://example.com/a"))), false);
        // An opener that fails still notes what it was given: the folder from the waiting call,
        // the folder from the later one and the web address, 3 in all. With no opener there is
        // nothing to take notes.
        QCOMPARE(opened().size(), hasOpener ? 3 : 0);
    }

    void anOpenerThatOpensSaysSo() {
        std::optional<bool> answer;
        exui::openOnDesktop(QUrl(QStringLiteral("https://example.com/a?b=1")),
                            [&](bool shown) { answer = shown; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
        // The query must reach the opener whole, and the address must be passed on once only.
        QCOMPARE(opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/a?b=1"))});
    }

    // The box gives the path to copy, whole, and stays open after 复制.
    void theBoxOfWhatWasNotOpenedGivesThePathToCopy() {
        QWidget window;
        window.resize(400, 200);
        window.show();
        const QString path = QStringLiteral("/home/u/铃声下载目录/晨曦花开DJ版 (2).mp3");
        exui::showUnopened(QStringLiteral("打不开"), path, &window, false);
        QDialog* box = nullptr;
        // The box may appear only after the call has returned, so each poll looks for it afresh
        // and keeps the pointer for the checks below.
        QTRY_VERIFY((box = window.findChild<QDialog*>(QStringLiteral("unopenedBox"))) &&
                    box->isVisible());
        QCOMPARE(box->findChild<QLabel*>(QStringLiteral("unopenedText"))->text(),
                 QStringLiteral("打不开"));
        QCOMPARE(box->findChild<QLineEdit*>(QStringLiteral("unopenedTarget"))->text(), path);
        auto* copy = box->findChild<QPushButton*>(QStringLiteral("unopenedCopy"));
        QCOMPARE(copy->text(), QStringLiteral("复制"));
        copy->click();
        // The clipboard gets the path as shown, with its space and brackets, not an escaped
        // address.
        QCOMPARE(QApplication::clipboard()->text(), path);
        QVERIFY(box->isVisible());
        QVERIFY(window.frameGeometry().intersects(box->frameGeometry()));
        box->accept();
        // Closing must also delete the box, or each failed opening would leave one more child on
        // the window. Polling gives the event loop time to do it.
        QTRY_VERIFY(window.findChild<QDialog*>(QStringLiteral("unopenedBox")) == nullptr);
    }
};

QTEST_MAIN(FileManagerTest)
#include "file_manager_test.moc"
