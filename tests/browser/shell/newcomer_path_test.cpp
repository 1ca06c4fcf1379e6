// A new user's first ringtone, end to end, on a fresh account (no
// ~/.local/share, no XDG_DATA_HOME): a right click downloads a song through
// the real Download, the maker cuts a ringtone from it, 我的铃声 lists the
// made ringtone as made, F2 gives it a name with an emoji, and Delete puts it
// into the user's trash, where a file manager finds it with its record. Run
// on the offscreen platform and under Xvfb with openbox.
#include "audio_fixtures.h"
#include "browser/listing/song_service.h"
#include "browser/ringtone_maker/window/maker_window.h"
#include "browser/ringtones/window/ringtones_window.h"
#include "browser/shell/startup.h"
#include "kill_processes.h"
#include "main_window_fixture.h"
#include "song_audio.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <dirent.h>
#include <signal.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace platform::literals;
using testsupport::killProcessesOf;
using testsupport::text;

}  // namespace

class NewcomerPathTest : public QObject, public testsupport::MainWindowFixture {
    Q_OBJECT

    std::unique_ptr<testsupport::TemporaryFolder> account_;
    fs::path home_, work_, song_, made_;
    std::string audio_;

private slots:
    void initTestCase() {
        account_ = std::make_unique<testsupport::TemporaryFolder>();
        home_ = account_->path() / "home";
        work_ = account_->path() / "started-here";
        fs::create_directories(home_);
        fs::create_directories(work_);
        qputenv("HOME", QByteArray::fromStdString(home_.string()));
        qunsetenv("XDG_DATA_HOME");
        fs::current_path(work_);
        startCatalogue();
        qputenv("QUORVEL_DOWNLOAD_SERVICE_HOST", QByteArray::fromStdString(server_->host()));
        // The fourth song, which the service offers as an MP3.
        const demo::Song& fourth = catalogue_.category("0")[3];
        QCOMPARE(demo::songFormat(fourth.id), demo::AudioFormat::mp3);
        audio_ = demo::songAudio(fourth.id, demo::AudioFormat::mp3);
        song_ = platform::downloadDir() / "Let It Go 冰雪奇缘.mp3";
        made_ = platform::downloadDir() / "手机铃声";
        fs::remove(song_);
        fs::remove_all(made_);
        openMainWindow();
    }

    void cleanupTestCase() {
        killProcessesOf(listing::downloaderPath());
        closeMainWindow();
        fs::remove(song_);
        fs::remove_all(made_);
        fs::current_path("/");
    }

    void theFirstRingtoneFromDownloadToTheTrash() {
        // Download: the song menu's first item, by a right click on the row.
        QTest::mouseClick(window_->categoryButtons[0], Qt::LeftButton);
        QVERIFY(testsupport::waitUntil(
            [&] {
                return session_->workersRunning == 0 && window_->songListView->rowCount() == 30;
            },
            10000));
        exui::ListView& list = *window_->songListView;
        list.selectRow(4);
        QTimer::singleShot(100, [] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menu->setActiveAction(menu->actions()[0]);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        const QRect row = list.visualItemRect(list.topLevelItem(3));
        QContextMenuEvent event(QContextMenuEvent::Mouse, row.center(),
                                list.viewport()->mapToGlobal(row.center()));
        QCoreApplication::sendEvent(list.viewport(), &event);
        QVERIFY(testsupport::waitUntil(
            [&] { return fs::exists(song_) && fs::file_size(song_) == audio_.size(); }, 30000));
        QVERIFY(testsupport::readBytes(song_) == audio_);
        killProcessesOf(listing::downloaderPath());

        // The maker: 制作手机铃声… on the song, saved as a .wav into 手机铃声/.
        window_->makeRingtoneItem->trigger();
        shell::MakerWindow* maker = nullptr;
        QVERIFY(testsupport::waitUntil(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* found = qobject_cast<shell::MakerWindow*>(widget)) maker = found;
                return maker != nullptr && maker->loaded();
            },
            30000));
        maker->format->setCurrentIndex(3);  // .wav
        QTest::mouseClick(maker->saveButton, Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return !maker->busy(); }, 30000));
        const fs::path cut = maker->savedFile();
        QCOMPARE(cut.parent_path(), made_);
        maker->close();

        // 我的铃声, by its button: the made ringtone is there, said to be made.
        QTest::mouseClick(window_->ringtonesButton, Qt::LeftButton);
        shell::RingtonesWindow* ringtones = window_->ringtonesWindow;
        QVERIFY(ringtones != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(ringtones));
        const auto& table = ringtones->table();
        const int source = static_cast<int>(ringtones::Column::source);
        auto rowOf = [&](const QString& name) {
            for (int i = 0; i < table.rowCount(); ++i)
                if (table.index(i, 0).data().toString() == name &&
                    table.index(i, source).data().toString() == text("制作"_gbk))
                    return i;
            return -1;
        };
        const QString cutName = QString::fromStdString(cut.filename().string());
        QVERIFY(testsupport::waitUntil([&] { return rowOf(cutName) >= 0; }, 10000));
        QVERIFY(ringtones->selectPath(cut));

        // F2, a name with an emoji and characters outside GBK.
        QTest::keyClick(ringtones->list, Qt::Key_F2);
        auto* editor = ringtones->list->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        const QString name = QStringLiteral("🎵 첫 벨소리 é.wav");
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        const fs::path renamed = made_ / "🎵 첫 벨소리 é.wav";
        QVERIFY(testsupport::waitUntil([&] { return rowOf(name) >= 0; }, 10000));
        QVERIFY(fs::exists(renamed));

        // Delete, on the fresh account: into the user's trash, with its record.
        QVERIFY(ringtones->selectPath(renamed));
        ringtones->list->setFocus();
        QTest::keyClick(ringtones->list, Qt::Key_Delete);
        QVERIFY(testsupport::waitUntil([&] { return rowOf(name) < 0; }, 10000));
        const fs::path trash = home_ / ".local/share/Trash";
        QVERIFY(fs::exists(trash / "files" / "🎵 첫 벨소리 é.wav"));
        const std::string record =
            testsupport::readBytes(trash / "info" / "🎵 첫 벨소리 é.wav.trashinfo");
        QVERIFY2(record.find("\nPath=") != std::string::npos &&
                     record.find("/%F0%9F%8E%B5%20") != std::string::npos,
                 record.c_str());
        QVERIFY(!fs::exists(renamed));
        // Nothing was written where the program was started.
        QCOMPARE(std::distance(fs::directory_iterator(work_), {}), 0);
    }
};

int main(int argc, char** argv) {
    shell::prepareWebEngine();
    QApplication app(argc, argv);
    NewcomerPathTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "newcomer_path_test.moc"
