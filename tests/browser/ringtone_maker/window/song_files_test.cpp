// A ringtone from a song the user has: files dropped on the main window, on
// 我的铃声 and on the maker, delivered as Qt delivers a drop (to the widget
// under the point that takes drops), and the chooser 添加歌曲…, driven as
// Qt's own dialog. Each song opens a maker; what is no local song opens
// nothing and is said in the window's words.
#include "browser/ringtone_maker/window/song_files.h"
#include "audio_fixtures.h"
#include "browser/listing/window/main_window.h"
#include "browser/ringtone_maker/window/maker_window.h"
#include "browser/ringtones/window/ringtones_window.h"
#include "event_wait.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

namespace fs = std::filesystem;
using namespace platform::literals;
using shell::MakerWindow;

namespace {

QList<MakerWindow*> makers() {
    QList<MakerWindow*> out;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* maker = qobject_cast<MakerWindow*>(widget); maker && !maker->isHidden())
            out << maker;
    return out;
}

// The files of the maker windows open, by their captions' ends.
QStringList makerCaptions() {
    QStringList out;
    for (MakerWindow* maker : makers()) out << maker->skinCaptionString();
    out.sort();
    return out;
}

void closeMakers() {
    for (MakerWindow* maker : makers()) maker->close();
    QTRY_VERIFY(makers().isEmpty());
}

// A drop at `at` of `window`, sent as Qt sends one: to the widget there
// that takes drops, or the nearest of its parents that does.
bool drop(QWidget& window, QPoint at, const QByteArray& uriList) {
    QWidget* target = window.childAt(at);
    if (target == nullptr) target = &window;
    while (target != &window && !target->acceptDrops()) target = target->parentWidget();
    if (!target->acceptDrops()) return false;
    const QPoint local = target->mapFrom(&window, at);
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    QDragEnterEvent enter(local, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(local), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// The text of the box a window said a refusal in.
QString refusalOf(QWidget& window) {
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("songRefusal"));
    if (box == nullptr) return {};
    return box->text();
}

QByteArray uriOf(const fs::path& path) {
    return QByteArray::fromStdString(ringtones::fileAddress(path));
}

}  // namespace

class SongFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TemporaryFolder> home_;
    fs::path songs_;

    // What a window said of the last refused drop.
    using Said = std::function<QString()>;

    // Each kind of drop on one window at a point of it.
    void dropsOn(QWidget& window, QPoint at, const Said& said) {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int before = int(makers().size());
        // Two songs (one a video) at once: a maker on each.
        QVERIFY(
            drop(window, at, uriOf(songs_ / "一首歌.mp3") + "\r\n" + uriOf(songs_ / "clip.mp4")));
        QTRY_COMPARE(int(makers().size()), before + 2);
        const QStringList captions = makerCaptions();
        QVERIFY(captions.filter(QStringLiteral("一首歌")).size() == 1);
        QVERIFY(captions.filter(QStringLiteral("clip")).size() == 1);
        closeMakers();
        // What is no local song: nothing opens, and the window says why.
        const struct {
            QByteArray list;
            const char* reason;
        } refused[] = {
            {"https://example.org/song.mp3", "本机"},  {uriOf(songs_), "文件夹"},
            {uriOf(songs_ / "notes.txt"), "不是歌曲"}, {uriOf(songs_ / "silent.mp4"), "没有声音"},
            {uriOf(songs_ / "gone.mp3"), "不在了"},    {uriOf(songs_ / "bad\xFF.mp3"), "UTF-8"},
        };
        for (const auto& r : refused) {
            QVERIFY2(drop(window, at, r.list), r.list.constData());
            QString text;
            QTRY_VERIFY2(!(text = said()).isEmpty(), r.list.constData());
            QVERIFY2(text.contains(QString::fromUtf8(r.reason)), qPrintable(text));
            QVERIFY(makers().isEmpty());
            qDeleteAll(window.findChildren<QMessageBox*>(QStringLiteral("songRefusal")));
        }
    }

private slots:
    void initTestCase() {
        home_ = std::make_unique<testsupport::TemporaryFolder>();
        songs_ = home_->path() / "songs";
        fs::create_directories(songs_);
        QVERIFY(testsupport::makeTone(songs_ / "一首歌.mp3", 2));
        QVERIFY(testsupport::makeTone(songs_ / "another.wav", 2));
        fs::copy_file(songs_ / "another.wav", songs_ / "bad\xFF.mp3");
        testsupport::writeBytes(songs_ / "notes.txt", "a few words and no song\n");
        for (const auto& [name, sound] : {std::pair{"clip.mp4", true}, {"silent.mp4", false}}) {
            QProcess ffmpeg;
            QStringList args = {
                "-nostdin", "-v",    "error", "-y",
                "-f",       "lavfi", "-i",    "testsrc2=size=160x120:rate=10:duration=2"};
            if (sound)
                args << "-f"
                     << "lavfi"
                     << "-i"
                     << "sine=duration=2"
                     << "-c:a"
                     << "aac";
            args << "-c:v"
                 << "libx264"
                 << "-preset"
                 << "ultrafast" << QString::fromStdString((songs_ / name).string());
            ffmpeg.start(QStringLiteral("ffmpeg"), args);
            QVERIFY(ffmpeg.waitForFinished(60000));
            QCOMPARE(ffmpeg.exitCode(), 0);
        }
    }

    void cleanup() { closeMakers(); }

    void dropsOnTheMainWindow() {
        shell::MainWindow window;
        shell::connectSongFiles(window);
        window.show();
        // On the song list, which takes no drops of its own.
        const QPoint at = window.songListView->mapTo(&window, window.songListView->rect().center());
        dropsOn(window, at, [&] { return refusalOf(window); });
    }

    void dropsOnMyRingtones() {
        fs::create_directories(home_->path() / "folder");
        shell::RingtonesWindow window(nullptr, home_->path() / "folder");
        window.show();
        QTRY_VERIFY(window.folder().scanned());
        const QPoint at = window.list->mapTo(&window, window.list->rect().center());
        dropsOn(window, at, [&] {
            const QString text = refusalOf(window);
            return text.startsWith(QStringLiteral("没有添加")) ? text : QString();
        });
    }

    void dropsOnTheMaker() {
        auto maker = std::make_unique<MakerWindow>(songs_ / "another.wav", std::string("another"),
                                                   home_->path() / "made");
        maker->show();
        QTRY_VERIFY(maker->loaded());
        // On the waveform.
        const QPoint at = maker->waveform->mapTo(maker.get(), maker->waveform->rect().center());
        QList<MakerWindow*> others;
        const auto said = [&] {
            const QString text = maker->statusText();
            return text.startsWith(QStringLiteral("没有打开")) ? text : QString();
        };
        // The maker's own window is no new one.
        maker->hide();
        maker->show();
        QVERIFY(QTest::qWaitForWindowExposed(maker.get()));
        const int before = int(makers().size());
        QVERIFY(
            drop(*maker, at, uriOf(songs_ / "一首歌.mp3") + "\r\n" + uriOf(songs_ / "clip.mp4")));
        QTRY_COMPARE(int(makers().size()), before + 2);
        for (MakerWindow* other : makers())
            if (other != maker.get()) other->close();
        QTRY_COMPARE(int(makers().size()), before);
        QVERIFY(drop(*maker, at, "https://example.org/song.mp3\r\n" + uriOf(songs_)));
        QTRY_VERIFY(said().contains(QStringLiteral("本机")));
        QVERIFY(said().contains(QStringLiteral("文件夹")));
        QCOMPARE(int(makers().size()), before);
        maker.reset();
    }

    // A song gone between its drop and the look at it, or between that and
    // its decoding: a clear line, and no maker (or one that says so).
    void aSongThatVanishesIsSaidSo() {
        fs::create_directories(home_->path() / "folder");
        shell::RingtonesWindow window(nullptr, home_->path() / "folder");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const fs::path song = songs_ / "vanishing.wav";
        fs::copy_file(songs_ / "another.wav", song, fs::copy_options::overwrite_existing);
        const QPoint at = window.list->mapTo(&window, window.list->rect().center());
        QVERIFY(drop(window, at, uriOf(song)));
        fs::remove(song);  // before the drop is taken in
        QTRY_VERIFY(refusalOf(window).contains(QStringLiteral("不在了")));
        QVERIFY(makers().isEmpty());

        // Found at the drop, then gone before the maker's worker reads it.
        auto maker =
            std::make_unique<MakerWindow>(song, std::string("vanishing"), home_->path() / "made");
        maker->show();
        QTRY_VERIFY2(maker->statusText().contains(QStringLiteral("无法读取")),
                     qPrintable(maker->statusText()));
        QVERIFY(!maker->loaded());
    }

    void theChooserOpensTheMakerOnEachSong() {
        fs::create_directories(home_->path() / "folder");
        shell::RingtonesWindow window(nullptr, home_->path() / "folder");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.addSongsButton->text(), QStringLiteral("添加歌曲…"));
        QTest::mouseClick(window.addSongsButton, Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()) != nullptr);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QVERIFY(dialog->nameFilters().first().contains(QStringLiteral("*.mp4")));
        dialog->setDirectory(QString::fromStdString(songs_.string()));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(QStringLiteral("\"一首歌.mp3\" \"clip.mp4\""));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
        QTRY_COMPARE(int(makers().size()), 2);
        // The songs stay where they are.
        QVERIFY(fs::exists(songs_ / "一首歌.mp3"));
        QVERIFY(fs::exists(songs_ / "clip.mp4"));
    }

    void theFolderAreasMenuOffersTheChooser() {
        fs::create_directories(home_->path() / "folder");
        shell::RingtonesWindow window(nullptr, home_->path() / "folder");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList items;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            for (QAction* action : menu->actions()) items << action->text();
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("添加歌曲…")) action->trigger();
            menu->close();
        });
        // On the empty folder area: no row is selected.
        emit window.list->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(items.contains(QStringLiteral("添加歌曲…")));
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()) != nullptr);
        dialog->reject();
    }
};

int main(int argc, char** argv) {
    // Qt's own dialog, which a test can drive.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    SongFilesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "song_files_test.moc"
