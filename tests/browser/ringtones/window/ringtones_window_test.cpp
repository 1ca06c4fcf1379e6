// The 我的铃声 window over a real folder: what each row shows, live changes
// made outside the window, a download under way, playing, renaming, the
// trash, dragging, and how the main window opens it.
#include "browser/ringtones/window/ringtones_window.h"
#include "audio_fixtures.h"
#include "browser/listing/window/main_window.h"
#include "browser/shared/desktop.h"
#include "event_wait.h"
#include "exui/qtext.h"
#include "platform/places.h"

#include <QApplication>
#include <QAudioDevice>
#include <QHeaderView>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace platform::literals;
using shell::RingtonesWindow;
namespace fs = std::filesystem;

namespace {

// The expected texts are GBK literals while the widgets give QString; this brings them to one
// type.
QString text(const platform::Text& gbk) { return exui::qstr(gbk); }

// The list opens newest first, so a test that counts on the place of a row fixes the file's
// modification time.
void setTime(const fs::path& path, int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    (void)::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The record of a download that has its bytes from 0 up to done. The percentage in a row comes
// from these two numbers: 430 of 1000 is shown as 43 %.
std::string recordText(uint64_t total, uint64_t done) {
    return "quorvel-resume 1\naddress 3 x/y\nvalidator 1 v\ntotal " + std::to_string(total) +
           "\ndone 0 " + std::to_string(done) + "\nend\n";
}

// The suite's playing runs with a sound device of its own.
constexpr const char* kNeedsSound = "no sound device: run it under tests/support/with_sound.sh";

}  // namespace

// A test puts its files into dir_, calls open() and then waits for what it expects, as scans,
// durations and changes on disk arrive through the event loop. The audio in sources_ lasts for the
// whole run; the folder and the window are new for each test.
class RingtonesWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TemporaryFolder> home_;
    fs::path sources_;  // audio made once, copied into each test's folder
    fs::path dir_;
    std::unique_ptr<RingtonesWindow> window_;

    // Called once the test's files are in place. After it the names can be compared at once, but
    // the durations may still be on their way and have to be waited for.
    void open() {
        window_ = std::make_unique<RingtonesWindow>(nullptr, dir_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // The folder is read on the scanner's thread.
        QVERIFY(testsupport::waitUntil([&] { return window_->folder().scanned(); }, 10000));
    }
    // The cell of the row whose name is given; empty when there is none.
    QString cell(const QString& name, int column) {
        const auto& table = window_->table();
        // Goes through the rows as shown and takes the first match, so it cannot tell apart two
        // files of one name in different folders.
        for (int row = 0; row < table.rowCount(); ++row)
            if (table.index(row, 0).data().toString() == name)
                return table.index(row, column).data().toString();
        return {};
    }
    // An empty answer from cell() may mean an empty cell or no such row; this one tells whether
    // the row is there.
    bool listed(const QString& name) {
        const auto& table = window_->table();
        for (int row = 0; row < table.rowCount(); ++row)
            if (table.index(row, 0).data().toString() == name) return true;
        return false;
    }
    QStringList names() {
        QStringList out;
        for (int row = 0; row < window_->table().rowCount(); ++row)
            out << window_->table().index(row, 0).data().toString();
        return out;
    }
    // Selects by the file's path and not by the name shown. The two differ for a download under
    // way, shown without its dot and ending, and for a name that is not UTF-8.
    bool select(const std::string& name) { return window_->selectPath(dir_ / name); }
    void copy(const char* source, const std::string& name) {
        fs::copy_file(sources_ / source, dir_ / name, fs::copy_options::overwrite_existing);
    }

private slots:
    // Runs once, before the first test.
    void initTestCase() {
        home_ = std::make_unique<testsupport::TemporaryFolder>();
        // The desktop's trash of this test, not the user's.
        fs::create_directories(home_->path() / "data");
        // Set before a window is made. By the desktop's trash rules the trash lies under this
        // folder, so a test can look there for what it deleted.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home_->path() / "data").string()));
        sources_ = home_->path() / "sources";
        fs::create_directories(sources_);
        QVERIFY(testsupport::makeTone(sources_ / "tone.mp3", 3));
        QVERIFY(testsupport::makeTone(sources_ / "tone.wav", 2));
        QVERIFY(testsupport::makeTone(sources_ / "blip.wav", 0.3));
        const std::string mp3 = testsupport::readBytes(sources_ / "tone.mp3");
        // The first half of the bytes is still an MP3 that can be read, but shorter than it should
        // be, which the row calls 不完整.
        testsupport::writeBytes(sources_ / "half.mp3", mp3.substr(0, mp3.size() / 2));
        testsupport::writeBytes(
            sources_ / "page.mp3",
            "<html><head><title>404</title></head><body>Not Found</body></html>");
    }

    // Empties the folder instead of taking another, so that no file of one test is listed in the
    // next.
    void init() {
        dir_ = home_->path() / "folder";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    // Qt Test calls this after a failed test too. The window goes here, before init() removes the
    // folder it watches.
    void cleanup() { window_.reset(); }

    void eachFileShowsAsWhatItIs() {
        copy("tone.mp3", "晨曦花开DJ版.mp3");
        copy("tone.wav", "beep.wav");
        copy("half.mp3", "half.mp3");
        copy("page.mp3", "page.mp3");
        testsupport::writeBytes(dir_ / "empty.mp3", "");
        testsupport::writeBytes(dir_ / "bad\xFF.mp3", "x");
        // Each file in the list below is a minute newer than the one before it, so newest first
        // shows them the other way round.
        int64_t time = 1'700'000'000;
        for (const char* name :
             {"bad\xFF.mp3", "empty.mp3", "page.mp3", "half.mp3", "beep.wav", "晨曦花开DJ版.mp3"})
            setTime(dir_ / name, time += 60);
        open();
        // The byte that is no UTF-8 is shown as the replacement character; on disk the name keeps
        // it.
        const QString bad = QStringLiteral("bad\uFFFD.mp3");
        // Newest first, at once; the durations follow from the reader.
        QCOMPARE(names(), (QStringList{QStringLiteral("晨曦花开DJ版.mp3"), "beep.wav", "half.mp3",
                                       "page.mp3", "empty.mp3", bad}));
        QVERIFY(testsupport::waitUntil([&] { return cell("beep.wav", 1) == "00:02"; }, 10000));
        QVERIFY(testsupport::waitUntil(
            [&] { return cell(QStringLiteral("晨曦花开DJ版.mp3"), 1) == "00:03"; }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return cell("page.mp3", 1) == text("无法播放"_gbk); },
                                       10000));
        QVERIFY(testsupport::waitUntil([&] { return cell("empty.mp3", 1) == text("无法播放"_gbk); },
                                       10000));
        QVERIFY(testsupport::waitUntil(
            [&] { return cell("half.mp3", 1).startsWith(text("不完整"_gbk)); }, 10000));
        // The size comes with the scan, so it needs no waiting even where no duration can be read.
        QCOMPARE(cell("empty.mp3", 2), QStringLiteral("0 B"));

        // What is wrong is said in the note line of the selected row.
        QVERIFY(select("page.mp3"));
        // The cell says 无法播放 for an empty file and a web page alike; the note says which it is.
        QVERIFY(window_->noteLabel->text().contains(text("网页"_gbk)));
        QVERIFY(select("bad\xFF.mp3"));
        QVERIFY(window_->noteLabel->text().contains(QStringLiteral("UTF-8")));

        // Sorted by name, then by duration, from the header.
        QTest::mouseClick(window_->list->header()->viewport(), Qt::LeftButton, {},
                          QPoint(window_->list->header()->sectionViewportPosition(1) + 20, 8));
        // The click falls 20 pixels inside the section, clear of the edge where it would resize
        // the column.
        QCOMPARE(window_->table().sortColumn(), static_cast<int>(ringtones::Column::duration));
        // Half of the 3 s tone is the shortest, then come 2 s and 3 s. The other three files have
        // no duration to be ordered by and follow, so they are left out.
        QCOMPARE(names().mid(0, 3),
                 (QStringList{"half.mp3", "beep.wav", QStringLiteral("晨曦花开DJ版.mp3")}));
    }

    // Does not use open(), which would let the folder be read before the order is chosen.
    void sortedByDurationTheRowsMoveAsTheirDurationsArrive() {
        QVERIFY(testsupport::makeTone(dir_ / "long.wav", 3));
        QVERIFY(testsupport::makeTone(dir_ / "short.wav", 1));
        copy("page.mp3", "page.mp3");
        // Sorted before the folder is read, so that every duration comes later.
        window_ = std::make_unique<RingtonesWindow>(nullptr, dir_);
        window_->list->sortByColumn(static_cast<int>(ringtones::Column::duration),
                                    Qt::AscendingOrder);
        window_->show();
        QVERIFY(testsupport::waitUntil(
            [&] {
                // Adds up the rows that have a probe. The web page counts as well: its probe gives
                // an answer, though no duration.
                int read = 0;
                for (const ringtones::Row& row : window_->folder().rows())
                    read += row.probe.has_value();
                return window_->folder().scanned() && read == 3;
            },
            10000));
        // Compared with no further wait, so the rows have to be in their places as soon as the
        // last duration is stored. The page has none and stays last.
        QCOMPARE(names(), (QStringList{"short.wav", "long.wav", "page.mp3"}));
    }

    void changesOutsideTheWindowShowByThemselves() {
        copy("tone.wav", "a.wav");
        open();
        QCOMPARE(names(), QStringList{"a.wav"});
        copy("tone.wav", "b.wav");
        QVERIFY(testsupport::waitUntil([&] { return listed("b.wav"); }, 10000));
        fs::rename(dir_ / "b.wav", dir_ / "c.wav");
        // Both halves of the rename are waited for together, since the new name may be listed
        // while the old one still is.
        QVERIFY(testsupport::waitUntil([&] { return listed("c.wav") && !listed("b.wav"); }, 10000));
        fs::remove(dir_ / "a.wav");
        QVERIFY(testsupport::waitUntil([&] { return names() == QStringList{"c.wav"}; }, 10000));

        // The folder goes, and comes back.
        fs::remove_all(dir_);
        // An absent folder empties the list, and the placeholder then says that it does not exist,
        // which is not what it says of an empty one.
        QVERIFY(testsupport::waitUntil([&] { return names().isEmpty(); }, 10000));
        QVERIFY(window_->placeholder().contains(text("不存在"_gbk)));
        // A watch set on the removed folder does not pass to a new one of the same name, so the
        // window has to notice the new folder as well.
        fs::create_directories(dir_);
        copy("tone.wav", "d.wav");
        QVERIFY(testsupport::waitUntil([&] { return listed("d.wav"); }, 10000));
    }

    void madeRingtonesShowBesideTheFetchedOnesWithEveryRowAction() {
        // Fails instead of skipping: this test plays, and without a sound device it would check
        // less than it seems to.
        QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), kNeedsSound);
        copy("tone.wav", "song.wav");
        setTime(dir_ / "song.wav", 1'700'000'000);
        open();
        const int source = static_cast<int>(ringtones::Column::source);
        QCOMPARE(window_->table().headerData(source, Qt::Horizontal, Qt::DisplayRole).toString(),
                 text(" 来源"_gbk));
        // A file directly in the window's folder counts as fetched; one in the folder 手机铃声 below
        // it counts as made.
        QCOMPARE(cell("song.wav", source), text("下载"_gbk));

        // The maker makes its folder on its first ringtone, and saves there.
        const fs::path made = dir_ / "手机铃声";
        fs::create_directory(made);
        fs::copy_file(sources_ / "tone.wav", made / "cut.m4r");
        QVERIFY(testsupport::waitUntil([&] { return listed("cut.m4r"); }, 10000));
        QCOMPARE(cell("cut.m4r", source), text("制作"_gbk));
        // The next one is seen in the folder that is watched now.
        fs::copy_file(sources_ / "tone.wav", made / "song.wav");
        // The same name in both folders gives two rows, neither hiding the other.
        QVERIFY(testsupport::waitUntil([&] { return names().count("song.wav") == 2; }, 10000));
        // The copy is WAV data under the ending .m4r, and its two seconds are read all the same.
        QVERIFY(testsupport::waitUntil([&] { return cell("cut.m4r", 1) == "00:02"; }, 10000));

        // Sorted by where they came from, fetched first.
        QTest::mouseClick(window_->list->header()->viewport(), Qt::LeftButton, {},
                          QPoint(window_->list->header()->sectionViewportPosition(source) + 20, 8));
        QCOMPARE(window_->table().sortColumn(), static_cast<int>(ringtones::Column::source));
        // Which way the first click sorts is left to the header. The one fetched file among three
        // rows is then first when ascending, at 0, or last when descending, at 2.
        const bool ascending = window_->table().sortOrder() == Qt::AscendingOrder;
        QCOMPARE(window_->table().index(ascending ? 0 : 2, source).data().toString(),
                 text("下载"_gbk));

        // Every row action works on a made ringtone, in its own folder.
        std::vector<fs::path> asked;
        window_->onMakePhoneRingtone = [&](const fs::path& path) { asked.push_back(path); };
        // Given as a full path, since select() looks only in the fetched ringtones' folder.
        QVERIFY(window_->selectPath(made / "cut.m4r"));
        QVERIFY(window_->playButton->isEnabled());
        QVERIFY(window_->renameButton->isEnabled());
        QVERIFY(window_->trashButton->isEnabled());
        window_->playSelected();
        QCOMPARE(window_->playingPath(), made / "cut.m4r");
        // Stopped before the file is renamed and trashed below.
        window_->stop();
        QTest::mouseClick(window_->makeButton, Qt::LeftButton);
        QCOMPARE(asked, std::vector<fs::path>{made / "cut.m4r"});
        const auto& table = window_->table();
        // mimeData() hands over a new object that the caller has to delete, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(table.mimeData({window_->list->currentIndex()}));
        QVERIFY(data != nullptr);
        QCOMPARE(data->urls().value(0).toLocalFile(),
                 QString::fromStdString((made / "cut.m4r").string()));
        // The new name is a bare file name. The file has to stay in the folder it was in, which is
        // checked below, and not move up to the window's own.
        QVERIFY(window_->rename(*window_->selectedRow(), QStringLiteral("新.m4r")));
        QVERIFY(testsupport::waitUntil([&] { return listed(QStringLiteral("新.m4r")); }, 10000));
        QVERIFY(fs::exists(made / "新.m4r"));
        // Selected again by its new path, once the row is listed.
        QVERIFY(window_->selectPath(made / "新.m4r"));
        QVERIFY(window_->trashSelected());
        // The file is gone when the call returns; the row follows when the change is noticed, so
        // that is waited for.
        QVERIFY(!fs::exists(made / "新.m4r"));
        QVERIFY(testsupport::waitUntil([&] { return !listed(QStringLiteral("新.m4r")); }, 10000));
    }

    void aFileWrittenAfterItsDurationWasReadIsReadAgain() {
        copy("half.mp3", "grow.mp3");
        open();
        QVERIFY(testsupport::waitUntil(
            [&] { return cell("grow.mp3", 1).startsWith(text("不完整"_gbk)); }, 10000));
        // The rest is written into the same file, which its folder does not tell of.
        const std::string whole = testsupport::readBytes(sources_ / "tone.mp3");
        // Read back for its length, which is where the missing part of the whole file begins.
        const std::string half = testsupport::readBytes(dir_ / "grow.mp3");
        {
            // Appending writes into the same file. No entry of the folder changes, so the window
            // has to notice by the file itself.
            std::ofstream out(dir_ / "grow.mp3", std::ios::binary | std::ios::app);
            out << whole.substr(half.size());
        }
        QVERIFY(testsupport::waitUntil([&] { return cell("grow.mp3", 1) == "00:03"; }, 10000));
        // The expected text is made from the real length, as the size of the tone depends on the
        // encoder. Only the size is set, which is all the cell needs.
        QCOMPARE(cell("grow.mp3", 2), exui::qstr(ringtones::sizeCell([&] {
                     ringtones::Row row;
                     row.size = whole.size();
                     return row;
                 }())));
    }

    void anEmptyFolderSaysHowToFetchARingtone() {
        open();
        // open() has waited for the scan, so no rows means an empty folder and not an unread one.
        QCOMPARE(window_->table().rowCount(), 0);
        QVERIFY(window_->placeholder().contains(text("下载此铃声【１】"_gbk)));
    }

    void aDownloadUnderWayTurnsIntoTheFinishedFile() {
        // A download is a hidden work file with a record beside it. Together they make one row,
        // under the name the finished file will have.
        const fs::path work = dir_ / ".song.mp3.xltd";
        testsupport::writeBytes(work, "partial");
        testsupport::writeBytes(dir_ / ".song.mp3.xltd.rec", recordText(1000, 430));
        const int fd = ::open(work.c_str(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // The lock stands for the engine at work: with it the row reads 下载中, without it 未完成. It
        // belongs to this open descriptor, so another open in the same process finds it taken.
        // LOCK_NB makes a lock held elsewhere fail here instead of hanging the test.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        open();
        QCOMPARE(cell("song.mp3", 1), text("下载中 43 %"_gbk));
        // The row is shown as song.mp3, but its file is still the work file.
        QVERIFY(select(".song.mp3.xltd"));
        // Never trashed or renamed while it is written.
        QTest::keyClick(window_->list, Qt::Key_Delete);
        QVERIFY(fs::exists(work));
        // Renaming would take the file's name away from whoever is writing it, so it is refused
        // like the deletion.
        QVERIFY(!window_->rename(*window_->selectedRow(), QStringLiteral("other.mp3")));
        QVERIFY(fs::exists(work));

        // The engine writes its record beside and renames it over the old one.
        testsupport::writeBytes(dir_ / ".song.mp3.xltd.rec.new", recordText(1000, 800));
        // The rename puts the whole new record in place at once, so a reader meets either 430 or
        // 800 and not a half-written text.
        fs::rename(dir_ / ".song.mp3.xltd.rec.new", dir_ / ".song.mp3.xltd.rec");
        QVERIFY(testsupport::waitUntil(
            [&] { return cell("song.mp3", 1) == text("下载中 80 %"_gbk); }, 10000));
        // Completion: the work file takes the name, the record goes.
        fs::copy_file(sources_ / "tone.mp3", work, fs::copy_options::overwrite_existing);
        fs::rename(work, dir_ / "song.mp3");
        fs::remove(dir_ / ".song.mp3.xltd.rec");
        ::close(fd);
        QVERIFY(testsupport::waitUntil([&] { return cell("song.mp3", 1) == "00:03"; }, 10000));
        // The work file's row has become the finished file's: no second row is left, and the
        // selection has gone along although the path changed.
        QCOMPARE(window_->table().rowCount(), 1);
        QCOMPARE(window_->selectedRow(), std::optional<size_t>(0));
    }

    void aStoppedDownloadSaysSo() {
        testsupport::writeBytes(dir_ / ".song.mp3.xltd", "partial");
        testsupport::writeBytes(dir_ / ".song.mp3.xltd.rec", recordText(1000, 250));
        open();
        // Nobody holds a lock on the work file, so the same kind of record, 250 of 1000, reads as
        // a download that stopped.
        QCOMPARE(cell("song.mp3", 1), text("未完成 25 %"_gbk));
    }

    void spaceAndEnterPlayOneRingtoneAtATime() {
        QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), kNeedsSound);
        copy("tone.mp3", "one.mp3");
        copy("tone.wav", "two.wav");
        copy("page.mp3", "page.mp3");
        open();
        QVERIFY(select("one.mp3"));
        QTest::keyClick(window_->list, Qt::Key_Space);
        // The path is set as soon as the key is handled, while the player needs some time to
        // start; its state is therefore waited for.
        QCOMPARE(window_->playingPath(), dir_ / "one.mp3");
        QVERIFY(testsupport::waitUntil(
            [&] { return window_->player().playbackState() == QMediaPlayer::PlayingState; }, 5000));
        QCOMPARE(window_->playButton->text(), text("停止"_gbk));
        // A value above 0 shows that the slider follows the sound.
        QVERIFY(testsupport::waitUntil([&] { return window_->position->value() > 0; }, 5000));
        QVERIFY(window_->positionLabel->text().endsWith(QStringLiteral(" / 00:03")));

        // Enter on another row plays it instead.
        QVERIFY(select("two.wav"));
        QTest::keyClick(window_->list, Qt::Key_Return);
        QCOMPARE(window_->playingPath(), dir_ / "two.wav");
        // The player may take the new file a little later than playingPath() names it.
        QVERIFY(testsupport::waitUntil(
            [&] { return window_->player().source().toLocalFile().endsWith("two.wav"); }, 5000));
        // Space on the row that plays stops it. The state is checked with no wait, so stopping has
        // to take effect at once.
        QTest::keyClick(window_->list, Qt::Key_Space);
        QCOMPARE(window_->player().playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(window_->playingPath().empty());

        // Closing the window stops what plays.
        QTest::keyClick(window_->list, Qt::Key_Space);
        QVERIFY(testsupport::waitUntil(
            [&] { return window_->player().playbackState() == QMediaPlayer::PlayingState; }, 5000));
        // Closing only hides the window: the test still owns it and can ask its player afterwards,
        // and it is shown again below.
        window_->close();
        QCOMPARE(window_->player().playbackState(), QMediaPlayer::StoppedState);
        window_->show();

        // A web page saved as .mp3 is never handed to the player.
        QVERIFY(testsupport::waitUntil([&] { return cell("page.mp3", 1) == text("无法播放"_gbk); },
                                       10000));
        QVERIFY(select("page.mp3"));
        QTest::keyClick(window_->list, Qt::Key_Return);
        QVERIFY(window_->playingPath().empty());
        QVERIFY(window_->noteLabel->text().contains(text("网页"_gbk)));
    }

    void withoutASoundDeviceSpaceSaysSo() {
        // The other side of the playing tests: it can run only where they cannot.
        if (!QMediaDevices::defaultAudioOutput().isNull()) QSKIP("a sound device is there");
        copy("tone.wav", "one.wav");
        open();
        QVERIFY(select("one.wav"));
        QTest::keyClick(window_->list, Qt::Key_Space);
        QCOMPARE(window_->noteLabel->text(), text("没有可以放音的设备"_gbk));
        // Nothing may look as if it played: no path is kept, the player stays stopped and the
        // button still offers to play.
        QVERIFY(window_->playingPath().empty());
        QCOMPARE(window_->player().playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(window_->playButton->text(), text("播放"_gbk));
    }

    void thePositionSliderSeeksByAClickAndLeavesTheKeysWithTheList() {
        QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), kNeedsSound);
        // Thirty seconds set the places sought far enough apart to tell a seek from plain playing.
        QVERIFY(testsupport::makeTone(dir_ / "long.wav", 30));
        open();
        window_->activateWindow();
        // Keyboard focus is given only in an active window, and the focus is checked below.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        window_->list->setFocus();
        QVERIFY(select("long.wav"));
        QTest::keyClick(window_->list, Qt::Key_Space);
        QVERIFY(testsupport::waitUntil(
            [&] {
                // The slider can be clicked to a place only once the player knows the length,
                // which may come after the playing starts.
                return window_->player().playbackState() == QMediaPlayer::PlayingState &&
                       window_->player().duration() > 29000 && window_->position->isEnabled();
            },
            5000));
        // A click three quarters along the groove plays from there.
        QSlider* slider = window_->position;
        QTest::mouseClick(slider, Qt::LeftButton, {},
                          QPoint(slider->width() * 3 / 4, slider->height() / 2));
        // Three quarters of 30 s is 22.5 s. Playing on from the start would not pass 20 s in the
        // time waited, so only a seek does.
        QVERIFY2(testsupport::waitUntil([&] { return window_->player().position() > 20000; }, 3000),
                 qPrintable(QString::number(window_->player().position())));
        // The handle dragged back: the sound follows, and the keys stay with the list.
        QTest::mousePress(slider, Qt::LeftButton, {},
                          QPoint(slider->width() * 3 / 4, slider->height() / 2));
        // Dragged to a quarter, 7.5 s. The bound of 12 s leaves room for the sound to play on
        // while still lying well below where it was.
        QTest::mouseMove(slider, QPoint(slider->width() / 4, slider->height() / 2));
        QTest::mouseRelease(slider, Qt::LeftButton, {},
                            QPoint(slider->width() / 4, slider->height() / 2));
        QVERIFY2(testsupport::waitUntil([&] { return window_->player().position() < 12000; }, 3000),
                 qPrintable(QString::number(window_->player().position())));
        QCOMPARE(QApplication::focusWidget(), window_->list);
        // Sent to whichever widget has the focus. Had the slider taken it, Space would not reach
        // the list and the sound would go on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(window_->player().playbackState(), QMediaPlayer::StoppedState);
        // Stopped, the label keeps the ringtone's length.
        QCOMPARE(window_->positionLabel->text(), QStringLiteral("00:00 / 00:30"));
    }

    void aRingtoneThatPlaysToItsEndLeavesTheWindowStopped() {
        QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), kNeedsSound);
        copy("blip.wav", "blip.wav");
        open();
        QVERIFY(select("blip.wav"));
        window_->playSelected();
        // Checked at once, as the sound lasts only 0.3 s.
        QCOMPARE(window_->playingPath(), dir_ / "blip.wav");
        // No key is pressed: the window has to clear the path by itself when the player reaches
        // the end.
        QVERIFY(testsupport::waitUntil([&] { return window_->playingPath().empty(); }, 10000));
        QCOMPARE(window_->playButton->text(), text("播放"_gbk));
    }

    void f2RenamesWithTheFileNameRuleAndNeverReplaces() {
        copy("tone.wav", "old.wav");
        // Not audio, but bytes that can be known again: they show below whether the file was
        // replaced.
        testsupport::writeBytes(dir_ / "taken.wav", "other bytes");
        setTime(dir_ / "taken.wav", 1'700'000'000);
        open();
        QVERIFY(select("old.wav"));
        QTest::keyClick(window_->list, Qt::Key_F2);
        // The list makes the editor as its child when F2 opens the name for editing.
        auto* editor = window_->list->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        // The stem is selected: typing keeps the extension.
        QTRY_COMPARE(editor->selectedText(), QStringLiteral("old"));
        editor->insert(QStringLiteral("新/名"));  // typed over the selected stem
        QTest::keyClick(editor, Qt::Key_Return);
        // The slash would name a folder, so it becomes "_". The ending was outside the selection
        // and stays: 新/名.wav turns into 新_名.wav.
        QVERIFY(testsupport::waitUntil([&] { return listed(QStringLiteral("新_名.wav")); }, 10000));
        QVERIFY(fs::exists(dir_ / "\xE6\x96\xB0_\xE5\x90\x8D.wav"));
        QVERIFY(!fs::exists(dir_ / "old.wav"));

        QVERIFY(select("\xE6\x96\xB0_\xE5\x90\x8D.wav"));
        // The refusal has to leave both files as they were: the taken name keeps its bytes, and
        // the renamed file its name.
        QVERIFY(!window_->rename(*window_->selectedRow(), QStringLiteral("taken.wav")));
        QVERIFY(window_->noteLabel->text().contains(text("同名"_gbk)));
        QCOMPARE(testsupport::readBytes(dir_ / "taken.wav"), std::string("other bytes"));
        QVERIFY(fs::exists(dir_ / "\xE6\x96\xB0_\xE5\x90\x8D.wav"));
    }

    void aNameKeepsCharactersOutsideGbk() {
        copy("tone.wav", "old.wav");
        open();
        QVERIFY(select("old.wav"));
        QTest::keyClick(window_->list, Qt::Key_F2);
        auto* editor = window_->list->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        const QString name = QStringLiteral("🎵 한국é.mp3");
        // Replaces the whole text, ending included, so the WAV takes the ending .mp3 as typed.
        editor->setText(name);
        // The row changes while the name is typed (its duration is read):
        // what was typed stays.
        window_->table().rowsChanged({*window_->selectedRow()});
        // An editor filled again from the model on such a change would show old.wav here.
        QCOMPARE(editor->text(), name);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY2(testsupport::waitUntil([&] { return listed(name); }, 10000),
                 qPrintable(names().join("|")));
        // Stored as typed, in the file system's bytes.
        const fs::path renamed = dir_ / "🎵 한국é.mp3";
        // The path is written in this source as UTF-8, the same bytes the rename has to put on
        // disk.
        QVERIFY(fs::exists(renamed));
        QVERIFY(!fs::exists(dir_ / "old.wav"));
        // And handed on as it is: dragged, played.
        QVERIFY(select("🎵 한국é.mp3"));
        const auto& table = window_->table();
        std::unique_ptr<QMimeData> data(table.mimeData({table.index(0, 0)}));
        QVERIFY(data != nullptr);
        // The address escapes these characters; read back as a local file it has to give the same
        // path.
        QCOMPARE(data->urls().value(0).toLocalFile(), QString::fromStdString(renamed.string()));
        // An empty note: characters that GBK lacks are nothing to warn of.
        QCOMPARE(window_->noteLabel->text(), QString());
    }

    void deleteMovesToTheTrashAndNeverUnlinks() {
        copy("tone.wav", "gone.wav");
        // A second file, whose name cannot be moved to the trash.
        testsupport::writeBytes(dir_ / "bad\xFF.mp3", "keep me");
        open();
        QVERIFY(select("gone.wav"));
        QTest::keyClick(window_->list, Qt::Key_Delete);
        QVERIFY(!fs::exists(dir_ / "gone.wav"));
        // Moved within the test's trash, whose file system holds the folder.
        bool inTrash = false;
        // With an error code, a folder that is not there gives an empty walk instead of an
        // exception, and the check below fails plainly.
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(home_->path() / "data", error))
            inTrash = inTrash || entry.path().filename() == "gone.wav";
        QVERIFY(inTrash);
        QVERIFY(testsupport::waitUntil([&] { return !listed("gone.wav"); }, 10000));

        // A name that is not UTF-8 is refused, and the file stays.
        QVERIFY(select("bad\xFF.mp3"));
        // Neither moved nor removed: what the trash refuses must not be deleted in some other way.
        QVERIFY(!window_->trashSelected());
        QCOMPARE(testsupport::readBytes(dir_ / "bad\xFF.mp3"), std::string("keep me"));
    }

    void aStoppedDownloadWhoseRecordStaysSaysWhatWentToTheTrash() {
        // The work file's entry in the trash's info/ fits a name of 255
        // bytes; its record's name, four bytes longer, does not, so the
        // record cannot follow the work file.
        const std::string target(237, 'n');
        // This name has 1 + 237 + 5 = 243 bytes, and 253 with .trashinfo added, which fits. The
        // record's has 247, which becomes 257 and is over the limit of 255, although the record
        // itself can still be written.
        const fs::path work = dir_ / ("." + target + ".xltd");
        const fs::path record = dir_ / ("." + target + ".xltd.rec");
        testsupport::writeBytes(work, "partial");
        testsupport::writeBytes(record, recordText(1000, 250));
        open();
        QVERIFY(window_->selectPath(work));
        QTest::keyClick(window_->list, Qt::Key_Delete);
        QVERIFY(!fs::exists(work));
        QVERIFY(fs::exists(record));
        // Said as it happened: the work file went, its record stayed.
        const QString note = window_->noteLabel->text();
        // Saying that the file was not deleted would be false here, as the work file has gone; the
        // note has to speak of the record.
        QVERIFY2(!note.contains(text("文件没有删除"_gbk)), qPrintable(note));
        QVERIFY2(note.contains(text("下载记录"_gbk)), qPrintable(note));
    }

    void deleteOnAFreshAccountMakesTheUsersTrash() {
        // A new account: no ~/.local/share yet, no XDG_DATA_HOME, and the
        // program started from a folder of its own.
        const fs::path fresh = home_->path() / "fresh";
        const fs::path work = home_->path() / "work";
        fs::remove_all(fresh);
        fs::remove_all(work);
        fs::create_directories(fresh);
        fs::create_directories(work);
        // Kept before they are changed, for the guard below to put back.
        const QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME");
        const fs::path before = fs::current_path();
        qputenv("HOME", QByteArray::fromStdString(fresh.string()));
        qunsetenv("XDG_DATA_HOME");
        // An empty folder as the current one shows whether a path was taken as relative: anything
        // made by mistake would turn up here.
        fs::current_path(work);
        // A failed check returns from the test at once, so a guard puts the environment and the
        // current folder back for the tests that follow.
        auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            qputenv("XDG_DATA_HOME", data);
            fs::current_path(before);
        });

        // The window is opened after the environment has changed, so that it works as on the new
        // account.
        copy("tone.wav", "gone.wav");
        open();
        QVERIFY(select("gone.wav"));
        QTest::keyClick(window_->list, Qt::Key_Delete);
        // Without XDG_DATA_HOME the data folder is .local/share under HOME, and each missing
        // folder on the way has to be made.
        const fs::path trash = fresh / ".local/share/Trash";
        QVERIFY(fs::exists(trash / "files" / "gone.wav"));
        // The trash keeps two parts for a file: the file itself in files/ and a note of where it
        // came from in info/.
        QVERIFY(fs::exists(trash / "info" / "gone.wav.trashinfo"));
        QVERIFY(!fs::exists(dir_ / "gone.wav"));
        // Nothing was made in the folder the program runs in.
        QCOMPARE(std::distance(fs::directory_iterator(work), {}), 0);
        QVERIFY(testsupport::waitUntil([&] { return !listed("gone.wav"); }, 10000));
    }

    void aRowDragsOutAsItsFile() {
        copy("tone.wav", "drag me.wav");
        testsupport::writeBytes(dir_ / "bad\xFF.mp3", "x");
        // The old time puts this file second, so row 0 below is the WAV and row 1 the name that is
        // not UTF-8.
        setTime(dir_ / "bad\xFF.mp3", 1'700'000'000);
        open();
        const auto& table = window_->table();
        std::unique_ptr<QMimeData> data(table.mimeData({table.index(0, 0)}));
        QVERIFY(data != nullptr);
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(
                                   QString::fromStdString((dir_ / "drag me.wav").string()))});
        QVERIFY(table.flags(table.index(0, 0)) & Qt::ItemIsDragEnabled);
        // A name that is not UTF-8 cannot be dragged, and the model gives no data for it even when
        // asked directly.
        QVERIFY(!(table.flags(table.index(1, 0)) & Qt::ItemIsDragEnabled));
        QVERIFY(table.mimeData({table.index(1, 0)}) == nullptr);
    }

    void theFileManagerShowsTheFileOrTheFolder() {
        copy("tone.wav", "shown.wav");
        open();
        // desktop() gives a reference to hooks shared by the whole program, so a copy is kept
        // before two of them are replaced.
        const shell::Desktop saved = shell::desktop();
        std::vector<fs::path> shown, opened;
        shell::desktop().showFile = [&](const fs::path& file) { shown.push_back(file); };
        shell::desktop().openFolder = [&](const fs::path& folder) { opened.push_back(folder); };
        QVERIFY(select("shown.wav"));
        QTest::mouseClick(window_->showFileButton, Qt::LeftButton);
        QTest::mouseClick(window_->openFolderButton, Qt::LeftButton);
        // Put back before the comparisons: a failed one leaves the test at once, and the lambdas
        // refer to vectors that end with it.
        shell::desktop() = saved;
        QCOMPARE(shown, std::vector<fs::path>{dir_ / "shown.wav"});
        QCOMPARE(opened, std::vector<fs::path>{dir_});
    }

    void aRowsMenuHandsItsFileToTheMakePhoneRingtoneAction() {
        copy("tone.wav", "make.wav");
        open();
        std::vector<fs::path> asked;
        window_->onMakePhoneRingtone = [&](const fs::path& path) { asked.push_back(path); };
        QVERIFY(select("make.wav"));
        // Set before the menu opens, as the signal below returns only when the menu has closed.
        // The timer fires in the menu's own event loop and acts for the user.
        QTimer::singleShot(100, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no menu open nothing is triggered, and the comparison of the paths then fails.
            if (menu == nullptr) return;
            for (QAction* action : menu->actions())
                if (action->text() == text("制作手机铃声…"_gbk)) action->trigger();
            // Triggering an action from code does not close the menu, and an open one would keep
            // the test waiting.
            menu->close();
        });
        emit window_->list->customContextMenuRequested(QPoint(10, 10));
        QCOMPARE(asked, std::vector<fs::path>{dir_ / "make.wav"});
        // The row's button does the same.
        QVERIFY(window_->makeButton->isEnabled());
        QTest::mouseClick(window_->makeButton, Qt::LeftButton);
        // The same file once more: the button adds a second request to the one from the menu.
        QCOMPARE(asked, (std::vector<fs::path>{dir_ / "make.wav", dir_ / "make.wav"}));
    }

    void aFileThatIsNotAudioOffersNoRingtoneToMake() {
        copy("page.mp3", "page.mp3");
        open();
        // Replaces the action with a failure, so that any request at all is noticed.
        window_->onMakePhoneRingtone = [](const fs::path&) { QFAIL("asked to make a ringtone"); };
        // Until the file is read it counts as playable, so the button says nothing certain before
        // this.
        QVERIFY(testsupport::waitUntil([&] { return cell("page.mp3", 1) == text("无法播放"_gbk); },
                                       10000));
        QVERIFY(select("page.mp3"));
        QVERIFY(!window_->makeButton->isEnabled());
        // Called directly, past the disabled button: the method has to make the same check itself.
        window_->makePhoneRingtoneOfSelected();
    }

    void theMainWindowOpensItByItsButtonAndCtrlL() {
        // The window is to open on the download folder, which may not exist yet on this account.
        fs::create_directories(platform::downloadDir());
        shell::MainWindow main;
        // The main window does not open the ringtones by itself; this call ties its button and key
        // to them.
        shell::connectRingtonesWindow(main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(main.ringtonesButton->isVisible());
        // The button has to lie wholly within the caption, above the window's content.
        QVERIFY(main.ringtonesButton->geometry().bottom() < exui::SkinWindow::kCaptionHeight);
        QTest::mouseClick(main.ringtonesButton, Qt::LeftButton);
        QVERIFY(main.ringtonesWindow != nullptr);
        QVERIFY(main.ringtonesWindow->isVisible());
        QCOMPARE(main.ringtonesWindow->parentWidget(), &main);
        QCOMPARE(main.ringtonesWindow->folder().folder(), platform::downloadDir());
        QVERIFY(main.ringtonesWindow->onMakePhoneRingtone != nullptr);  // the maker's way in
        // Closing hides the window without deleting it, so the pointer can still be asked on the
        // next line.
        main.ringtonesWindow->close();
        QVERIFY(!main.ringtonesWindow->isVisible());
        // The key works from the main window after a close, bringing the ringtones window back
        // into view.
        QTest::keyClick(&main, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(main.ringtonesWindow->isVisible());
    }
};

// Makes the QApplication the widgets need and runs each private slot as a test. The moc code
// included below belongs to the class above it.
QTEST_MAIN(RingtonesWindowTest)
#include "ringtones_window_test.moc"
