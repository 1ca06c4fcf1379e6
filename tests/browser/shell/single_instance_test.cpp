// One Quorvel a session over a private session bus (the suite runs under
// dbus-run-session): this process is the first start, the real Quorvel is
// the second, which hands its file on and ends with 0, and a maker opens on
// both files here. Without a bus, a start is its own Quorvel (a child of
// this suite with no bus to find).
#include "browser/shell/single_instance.h"
#include "audio_fixtures.h"
#include "browser/listing/window/main_window.h"
#include "browser/ringtone_maker/window/maker_window.h"
#include "browser/ringtone_maker/window/song_files.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;
using shell::MakerWindow;
using shell::SingleInstance;

namespace {

QStringList makerCaptions() {
    QStringList out;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* maker = qobject_cast<MakerWindow*>(widget); maker && maker->isVisible())
            out << maker->skinCaptionString();
    out.sort();
    return out;
}

const char* quorvel = nullptr;  // the program, from the command line

// The child: a start with the file it is given and no session bus. Says
// how it started and the makers it opened, and ends.
int childWithoutBus(int argc, char** argv) {
    QApplication app(argc, argv);
    const shell::StartRequest request = shell::requestOfArguments(argc, argv);
    SingleInstance instance;
    const SingleInstance::Start start = instance.claim(request);
    shell::MainWindow window;
    shell::openStartPlaces(window, request.places);
    std::printf("%s %lld\n", start == SingleInstance::Start::alone ? "alone" : "not alone",
                static_cast<long long>(makerCaptions().size()));
    return 0;
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TemporaryFolder> folder_;

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a private session bus (dbus-run-session)");
        folder_ = std::make_unique<testsupport::TemporaryFolder>();
        QVERIFY(testsupport::makeTone(folder_->path() / "first.mp3", 2));
        QVERIFY(testsupport::makeTone(folder_->path() / "second.wav", 2));
    }

    void aSecondStartHandsItsFileToTheFirst() {
        shell::MainWindow window;
        window.show();
        SingleInstance instance;
        const std::string first = (folder_->path() / "first.mp3").string();
        std::vector<char*> args = {const_cast<char*>("Quorvel"), const_cast<char*>(first.c_str())};
        const shell::StartRequest request =
            shell::requestOfArguments(int(args.size()), args.data());
        QCOMPARE(instance.claim(request), SingleInstance::Start::first);
        instance.onOpen = [&window](const auto& handed) { shell::openStartPlaces(window, handed); };
        instance.onAddSongs = [&window] { shell::chooseSongsOver(window); };
        shell::openStartPlaces(window, request.places);
        QTRY_COMPARE(makerCaptions().size(), 1);

        // The second start, from another working folder, by a relative name.
        QProcess second;
        second.setWorkingDirectory(QString::fromStdString(folder_->path().string()));
        second.start(QString::fromLocal8Bit(quorvel), {QStringLiteral("second.wav")});
        QVERIFY(second.waitForStarted());
        // This event loop answers its call while it runs.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(makerCaptions().size(), 2);
        const QStringList captions = makerCaptions();
        QVERIFY2(captions[0].endsWith(QStringLiteral("first")), qPrintable(captions[0]));
        QVERIFY2(captions[1].endsWith(QStringLiteral("second")), qPrintable(captions[1]));
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<MakerWindow*>(widget)) widget->close();

        // The desktop entry's action: the chooser, in the running Quorvel.
        QProcess third;
        third.start(QString::fromLocal8Bit(quorvel), {QStringLiteral("--add-songs")});
        QVERIFY(third.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(third.state() == QProcess::NotRunning, 30000);
        QCOMPARE(third.exitCode(), 0);
        QTRY_VERIFY(window.findChild<QFileDialog*>() != nullptr);
    }

    void withoutABusEachStartIsItsOwn() {
        // The name is taken on this bus; the child has none to find.
        for (int start = 0; start < 2; ++start) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=/nonexistent/quorvel-no-bus"));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child-without-bus"),
                         QString::fromStdString((folder_->path() / "first.mp3").string())});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
                     QStringLiteral("alone 1"));
        }
    }
};

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--child-without-bus") == 0)
        return childWithoutBus(argc - 1, argv + 1);
    if (argc >= 2 && std::strncmp(argv[1], "--quorvel=", 10) == 0) {
        quorvel = argv[1] + 10;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    QApplication app(argc, argv);
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "single_instance_test.moc"
