// The maker window over a song made here: decoding with its progress, the
// suggested selection, the handles by keyboard, the time fields, and a song
// to an .m4r by mouse and to an .ogg by keyboard in 手机铃声/, read back by
// ffprobe; closing while it decodes, a file that is no song, a selection too
// long for an iPhone.
#include "browser/ringtone_maker/window/maker_window.h"

#include "exui/qtext.h"
#include "maker/decoder.h"
#include "maker/encoder.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "temporary_folder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

using namespace platform::literals;
namespace fs = std::filesystem;
using shell::MakerWindow;

namespace {

// A stereo song: 20 s quiet (silent when `silence`), 30 s loud, `rest` s
// quiet, saved as WAV with `title` in its tags.
void makeSong(const fs::path& path, double rest, const std::string& title = "",
              bool silence = false) {
    maker::Song song;
    song.channels = 2;
    // With `rest` 20 the song is 20 + 30 + 20 = 70 s long, with 5 it is 55 s; the times the tests
    // expect come from these sums.
    song.frames = maker::frameAt(50 + rest);
    // Two interleaved samples to a frame: frame f has its left sample at 2f and its right at 2f +
    // 1, and both get the same value.
    song.samples.resize(size_t(song.frames) * 2);
    const double quiet = silence ? 0 : 0.03;
    for (int64_t f = 0; f < song.frames; ++f) {
        const double t = maker::secondsAt(f);
        // A 440 Hz sine, peaking near 0.5 × 32767 ≈ 16384 in the loud part and 0.03 × 32767 ≈ 983
        // in the quiet one. That is some 24 dB apart, which gives the suggested selection a clear
        // loud part to find.
        const double v =
            (t >= 20 && t < 50 ? 0.5 : quiet) * std::sin(2 * std::numbers::pi * 440 * t);
        song.samples[size_t(2 * f)] = song.samples[size_t(2 * f + 1)] =
            int16_t(std::lrint(v * 32767));
    }
    // The save below is asked to refuse a taken name, so a file left at this path has to go first.
    fs::remove(path);
    const maker::Clip clip(song, {0, song.frames}, 0, 0);
    // QVERIFY would merely return from this helper and let the test go on without its song, so a
    // failed save ends the whole run.
    if (!maker::saveRingtone(clip, maker::Format::wav, title, path, maker::TakenName::refuse))
        std::abort();
}

// Runs ffprobe to its end and returns its output as plain key=value lines, without section
// headers. If ffprobe does not start, the text is empty, and it is the caller's contains() check
// that fails.
QString probe(const fs::path& file, const char* entries) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QString::fromLatin1(entries), QStringLiteral("-of"),
                   QStringLiteral("default=nw=1"), QFile::decodeName(file.c_str())});
    // Nothing here returns to an event loop, so the wait is what drives the process; the output is
    // read after it, or after 20 s at the latest.
    ffprobe.waitForFinished(20000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput());
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, between initTestCase and
// cleanupTestCase. song_ is made once and then just read. folder_ is given to every window from
// open(), and the first test counts the files in it, so a test that saves takes a folder of its
// own, as those on names and silence do.
class MakerWindowTest : public QObject {
    Q_OBJECT

    testsupport::TemporaryFolder temporary_;
    // Members are initialised in the order they are declared: temporary_ has to stand above this
    // line, and work_ above the two paths built from it.
    fs::path work_ = temporary_.path();
    fs::path song_ = work_ / "song.wav";
    fs::path folder_ = work_ / platform::systemName("手机铃声"_gbk);

    // The caller owns the window. It is made the active one because hasFocus() holds only in an
    // active window. Decoding is not waited for here: a test that needs the song waits for
    // loaded() itself.
    std::unique_ptr<MakerWindow> open(const fs::path& song) {
        auto window = std::make_unique<MakerWindow>(song, "测试歌曲"_gbk, folder_);
        window->show();
        QApplication::setActiveWindow(window.get());
        return window;
    }

    // Sends the press and the release straight to `widget`, wherever the focus is; the tests check
    // the focus separately where it matters.
    static void key(QWidget* widget, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(widget, k, modifiers);
    }

private slots:
    void initTestCase() {
        fs::remove_all(work_);
        fs::create_directories(work_);
        // 20 s quiet, 30 s loud, 20 s quiet: the frameAt(70) and "01:10.000" below hold for this
        // length alone.
        makeSong(song_, 20);
    }
    void cleanupTestCase() { fs::remove_all(work_); }

    // One long walk in which every step starts from what the last one left: the selection typed
    // into the fields is the one saved, and the files saved are the ones counted at the end. A
    // step put in between has to leave the selection and the folder as it found them.
    void fromASongToAnM4rByMouseAndAnOggByKeyboard() {
        auto window = open(song_);
        // Decoding goes on while events are handled, so the macro keeps the event loop turning
        // until the song is there, for 20 s at most.
        QTRY_VERIFY_WITH_TIMEOUT(window->loaded(), 20000);
        QVERIFY(window->progress->isHidden());
        // The suggestion is the loud part.
        maker::Selection s = window->waveform->selection();
        QVERIFY2(std::abs(maker::secondsAt(s.start) - 20) <= 0.5,
                 qPrintable(window->startField->text()));
        // The start may be off by half a second, as it is found by analysis, but the length has to
        // be 30 s to the frame.
        QCOMPARE(s.frames(), 30 * maker::kSampleRate);
        QTRY_VERIFY(window->waveform->hasFocus());

        // The handles by keyboard: →×3, Shift+→, Tab, ←, End, Shift+Tab, Home.
        const int64_t start = s.start, end = s.end, tenth = maker::kSampleRate / 10;
        for (int i = 0; i < 3; ++i) key(window->waveform, Qt::Key_Right);
        key(window->waveform, Qt::Key_Right, Qt::ShiftModifier);
        // Three steps of 0.1 s and one of 1 s with Shift: 1.3 s in all, so a start at 20.0 s would
        // now be at 21.3 s.
        QCOMPARE(window->waveform->selection().start, start + 3 * tenth + maker::kSampleRate);
        key(window->waveform, Qt::Key_Tab);
        QVERIFY(window->waveform->focusedHandle() == shell::WaveformView::Handle::end);
        // Tab goes from one handle to the other inside the waveform, so the keyboard focus must
        // not have left for the next widget.
        QVERIFY(window->waveform->hasFocus());
        key(window->waveform, Qt::Key_Left);
        QCOMPARE(window->waveform->selection().end, end - tenth);
        QCOMPARE(window->endField->text(), shell::timeText(end - tenth));
        key(window->waveform, Qt::Key_End);
        QCOMPARE(window->waveform->selection().end, maker::frameAt(70));
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with Shift still held, and the
        // test sends it in that form.
        key(window->waveform, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(window->waveform->focusedHandle() == shell::WaveformView::Handle::start);
        key(window->waveform, Qt::Key_Home);
        QCOMPARE(window->waveform->selection().start, 0);

        // The mouse: the start handle dragged 100 px on, Ctrl+wheel zooms in.
        const auto xOf = [&](int64_t frame) {
            // Holds while the whole 70 s song fills the width, so it is of use only before the
            // wheel zooms in below.
            return int(double(frame) * window->waveform->width() / double(maker::frameAt(70)));
        };
        const int64_t end70 = window->waveform->selection().end;
        // Home has put the start handle at frame 0, so the grip is 1 px inside the left edge and
        // the drop 100 px further on.
        const QPoint grip(xOf(0) + 1, 40), dropped(xOf(0) + 101, 40);
        QTest::mousePress(window->waveform, Qt::LeftButton, {}, grip);
        // Built by hand to look like a move within a drag: no button changes state, so `button` is
        // NoButton, while `buttons` says that the left one is held.
        QMouseEvent drag(QEvent::MouseMove, dropped, window->waveform->mapToGlobal(dropped),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->waveform, &drag);
        QTest::mouseRelease(window->waveform, Qt::LeftButton, {}, dropped);
        // The start should be at the frame under x = 101. In a waveform 700 px wide that would be
        // 70 × 101 / 700 = 10.1 s, and the 0.2 s allowed would be two pixels.
        QVERIFY2(
            std::abs(window->waveform->selection().start -
                     maker::frameAt(70) * 101 / window->waveform->width()) < maker::kSampleRate / 5,
            qPrintable(window->startField->text()));
        QCOMPARE(window->waveform->selection().end, end70);
        const int64_t wide = window->waveform->shownFrames();
        // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user.
        QWheelEvent wheel(QPointF(200, 40), window->waveform->mapToGlobal(QPointF(200, 40)),
                          QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(window->waveform, &wheel);
        QVERIFY(window->waveform->shownFrames() < wide);

        // The fields: mm:ss.mmm, a text that is not a time changes nothing.
        window->startField->setFocus();
        // With everything selected, the typed text replaces the old time and is not added to it.
        window->startField->selectAll();
        QTest::keyClicks(window->startField, QStringLiteral("00:21.500"));
        key(window->startField, Qt::Key_Return);
        QCOMPARE(window->waveform->selection().start, maker::frameAt(21.5));
        window->endField->setFocus();
        window->endField->selectAll();
        QTest::keyClicks(window->endField, QStringLiteral("ab:c"));
        key(window->endField, Qt::Key_Return);
        // The end is still where the End key put it, at 70 s, and the field goes back from "ab:c"
        // to that time: 1 min 10 s.
        QCOMPARE(window->waveform->selection().end, maker::frameAt(70));
        QCOMPARE(window->endField->text(), QStringLiteral("01:10.000"));
        window->endField->selectAll();
        // Minutes of one digit and a short fraction are taken too, and here Tab enters the time
        // where Return did before. The selection is now 51.5 − 21.5 = 30 s long.
        QTest::keyClicks(window->endField, QStringLiteral("0:51.5"));
        key(window->endField, Qt::Key_Tab);
        QCOMPARE(window->waveform->selection().end, maker::frameAt(51.5));
        // The level is measured after the selection changes, not within the change, so its label
        // is waited for.
        QTRY_VERIFY(window->levelLabel->caption().bytes().find("LUFS") != std::string::npos);

        // .m4r by mouse.
        window->format->setCurrentIndex(0);
        QTest::mouseClick(window->saveButton, Qt::LeftButton);
        // Saving goes on after the click has returned; savedFile() is read once busy() is over.
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 30000);
        const fs::path m4r = folder_ / platform::systemName("测试歌曲.m4r"_gbk);
        QCOMPARE(window->savedFile(), m4r);
        const QString m4rProbe =
            probe(m4r, "format=duration:format_tags=major_brand,title:stream=codec_name");
        QVERIFY2(m4rProbe.contains(QStringLiteral("TAG:major_brand=M4A")), qPrintable(m4rProbe));
        QVERIFY2(m4rProbe.contains(QStringLiteral("codec_name=aac")), qPrintable(m4rProbe));
        // The song was made without a title, so the tag takes the name the window was opened with.
        // A song with a title of its own is tried in a later test.
        QVERIFY2(m4rProbe.contains(QStringLiteral("TAG:title=测试歌曲")), qPrintable(m4rProbe));
        // 51.5 − 21.5 = 30 s. The text is matched up to its first decimal, so anything from 30.000
        // to just under 30.1 s passes.
        QVERIFY2(m4rProbe.contains(QStringLiteral("duration=30.0")), qPrintable(m4rProbe));
        fs::path shown;
        // Replaced so that the click just notes which folder it was asked to show.
        window->showFolder = [&](const fs::path& where) { shown = where; };
        QTRY_VERIFY(window->showButton->isVisible());
        QTest::mouseClick(window->showButton, Qt::LeftButton);
        QCOMPARE(shown, folder_);
        // 发送到手机… beside it (opened in the send window's own tests, which
        // serve in a network namespace).
        QVERIFY(window->sendButton->isVisible());

        // .ogg by keyboard, twice: the second takes the "(2)" name.
        for (const char* expected : {"测试歌曲.ogg", "测试歌曲 (2).ogg"}) {
            window->format->setFocus();
            // Put back to the first format in both rounds, so that one press of Down leads to .ogg
            // in the second round as in the first.
            window->format->setCurrentIndex(0);
            key(window->format, Qt::Key_Down);
            QCOMPARE(window->format->currentIndex(), 1);
            key(window->format, Qt::Key_Tab);
            QVERIFY(window->saveButton->hasFocus());
            key(window->saveButton, Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 30000);
            // The names in the loop are UTF-8 literals, so they go through GBK to the system's
            // form before they are compared with a path.
            const fs::path ogg =
                folder_ / platform::systemName(platform::Text(platform::utf8ToGbk(expected)));
            QCOMPARE(window->savedFile(), ogg);
            QVERIFY(probe(ogg, "stream=codec_name").contains(QStringLiteral("vorbis")));
        }
        // Nothing hidden is left beside them.
        for (const auto& entry : fs::directory_iterator(folder_))
            QVERIFY2(entry.path().filename().string()[0] != '.', entry.path().c_str());

        // Over 40 s is refused for an iPhone, with the reason.
        window->waveform->setSelection({0, maker::frameAt(45)});
        // The limit belongs to this format: after the .ogg rounds, the change back to .m4r is what
        // makes 45 s too long.
        window->format->setCurrentIndex(0);
        QVERIFY(window->lengthLabel->caption().bytes().find("40") != std::string::npos);
        QTest::mouseClick(window->saveButton, Qt::LeftButton);
        // Checked straight after the click, without waiting: a refusal must not start a save at
        // all.
        QVERIFY(!window->busy());
        QVERIFY2(window->statusText().contains(QStringLiteral("40")),
                 qPrintable(window->statusText()));
        // One .m4r and two .ogg: the refused save has added no file.
        QCOMPARE(std::distance(fs::directory_iterator(folder_), {}), 3);

        // Space plays the selection and stops it, where there is a sound device.
        window->waveform->setFocus();
        key(window->waveform, Qt::Key_Space);
        if (window->playing()) {
            key(window->waveform, Qt::Key_Space);
            QVERIFY(!window->playing());
        } else {
            QVERIFY(!window->statusText().isEmpty());
        }
    }

    void closesAtOnceWhileDecoding() {
        const fs::path longSong = work_ / "long.wav";
        // 50 + 600 = 650 s of song, with just 50 ms of event handling before the window is closed.
        makeSong(longSong, 600);
        auto window = open(longSong);
        QTest::qWait(50);
        QElapsedTimer timer;
        // The time covers both close() and the destructor, so a wait for the decoding to finish
        // would show in either of them.
        timer.start();
        window->close();
        window.reset();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }

    void aRingtoneIsNamedUnderTheProgramsNameRule() {
        // Characters no file name of the program holds become "_", and a
        // leading dot goes, so that the ringtone is neither hidden nor in
        // another folder.
        const fs::path folder = work_ / "named";
        // The folder does not exist yet; the save has to create it.
        MakerWindow window(song_, ".铃声/新:歌*"_gbk, folder);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.loaded(), 20000);
        window.format->setCurrentIndex(3);  // .wav
        QTest::mouseClick(window.saveButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
        // From ".铃声/新:歌*" the leading dot is dropped and "/", ":" and "*" become "_", which gives
        // "铃声_新_歌_". A "/" left in would have put the file in a folder below.
        QCOMPARE(window.savedFile(), folder / platform::systemName("铃声_新_歌_.wav"_gbk));
        QVERIFY(fs::is_regular_file(window.savedFile()));
    }

    void theHandlesKeepOneSecondApartAndItsLevelIsMeasured() {
        auto window = open(song_);
        QTRY_VERIFY_WITH_TIMEOUT(window->loaded(), 20000);
        // The hint goes with the first move of a handle by hand.
        QVERIFY(window->statusText().contains(QStringLiteral("最响亮")));
        window->waveform->setFocus();
        key(window->waveform, Qt::Key_Right);
        QVERIFY2(window->statusText().isEmpty(), qPrintable(window->statusText()));
        // The start handle pushed onto the end stops 1 s before it.
        const int64_t end = window->waveform->selection().end;
        key(window->waveform, Qt::Key_End);
        // End would take the start handle as far right as it goes; the end handle stays, and the
        // start stops one second of frames short of it.
        QCOMPARE(window->waveform->selection().start, end - maker::kSampleRate);
        QVERIFY(window->lengthLabel->caption().bytes().find("1.000") != std::string::npos);
        // And the loud second is measured as loud, not as silence.
        QTRY_VERIFY_WITH_TIMEOUT(
            window->levelLabel->caption().bytes().find("LUFS") != std::string::npos, 10000);
        // A selection set shorter is made 1 s as well.
        window->waveform->setSelection({maker::frameAt(30), maker::frameAt(30.1)});
        // 30 s to 30.1 s is a tenth of a second and has to be widened to one second. The length is
        // what counts here, not which end gives way.
        QCOMPARE(window->waveform->selection().frames(), maker::kSampleRate);
        // A failure in red goes with the next action too.
        window->startField->setFocus();
        window->startField->selectAll();
        // A comma in place of the point is not a time, so Return leaves a message in the status
        // line for the next step to clear.
        QTest::keyClicks(window->startField, QStringLiteral("1,5"));
        key(window->startField, Qt::Key_Return);
        QVERIFY(window->statusText().contains(QStringLiteral("时间的写法")));
        window->waveform->setFocus();
        key(window->waveform, Qt::Key_Left);
        QVERIFY2(window->statusText().isEmpty(), qPrintable(window->statusText()));
        // Without a sound device the red line goes with the next move as
        // well, or with another format or fade.
        key(window->waveform, Qt::Key_Space);
        if (!window->playing()) {
            QVERIFY(window->statusText().contains(QStringLiteral("没有可以放音的设备")));
            key(window->waveform, Qt::Key_Left);
            QVERIFY2(window->statusText().isEmpty(), qPrintable(window->statusText()));
            // Space is pressed again to bring the message back, as the step before has cleared it;
            // the change of format then has something to clear.
            key(window->waveform, Qt::Key_Space);
            QVERIFY(!window->statusText().isEmpty());
            window->format->setCurrentIndex(2);
            QVERIFY2(window->statusText().isEmpty(), qPrintable(window->statusText()));
            key(window->waveform, Qt::Key_Space);
            window->fadeIn->setValue(1.0);
            QVERIFY2(window->statusText().isEmpty(), qPrintable(window->statusText()));
        } else {
            // Playing did start, so this second Space stops it before the window goes.
            key(window->waveform, Qt::Key_Space);
        }
    }

    void aSilentSelectionIsWarnedAboutBeforeItIsSaved() {
        const fs::path silent = work_ / "silent.wav";
        makeSong(silent, 5, "", true);
        const fs::path folder = work_ / "silent";
        MakerWindow window(silent, "静音"_gbk, folder);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.loaded(), 20000);
        // 2 s to 8 s is inside the first 20 s, where this song's samples are all zero; from 20 s
        // on it is loud.
        window.waveform->setSelection({maker::frameAt(2), maker::frameAt(8)});
        window.format->setCurrentIndex(3);  // .wav
        // Waiting for this caption makes sure that the new selection has been measured before the
        // button is clicked.
        QTRY_VERIFY_WITH_TIMEOUT(window.levelLabel->caption() == "选区没有声音"_gbk, 10000);
        QTest::mouseClick(window.saveButton, Qt::LeftButton);
        QVERIFY(!window.busy());
        QVERIFY2(window.statusText().contains(QStringLiteral("没有声音")),
                 qPrintable(window.statusText()));
        // The first click warns and writes nothing, not even the folder the ringtone would go
        // into.
        QVERIFY(!fs::exists(folder));
        // Asked again, it is saved.
        QTest::mouseClick(window.saveButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
        QVERIFY(fs::is_regular_file(window.savedFile()));
    }

    void aNameOutsideGbkAndTheSongsOwnTitleAreKept() {
        // The song's own title is the tag; the name the file had, with
        // characters GBK has not, is the ringtone's file name, and the
        // caption and the saved line show it as it is.
        const std::string name = "\xf0\x9f\x8e\xb5 \xed\x95\x9c\xea\xb5\xad\xc3\xa9";  // 🎵 한국é
        const fs::path titled = work_ / (name + ".wav");
        makeSong(titled, 5, "Own Title 你好");
        const fs::path folder = work_ / "names";
        // The name goes in as a UTF-8 string here, not as GBK text as in the tests above, since
        // GBK could not hold the emoji or the Korean letters.
        MakerWindow window(titled, name, folder);
        window.show();
        // Checked before the song is loaded: the caption depends on the name given, not on the
        // decoded tags.
        QCOMPARE(window.skinCaptionString(),
                 QStringLiteral("制作手机铃声 - ") + QString::fromUtf8(name));
        QTRY_VERIFY_WITH_TIMEOUT(window.loaded(), 20000);
        window.format->setCurrentIndex(0);  // .m4r
        QTest::mouseClick(window.saveButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
        QCOMPARE(window.savedFile(), folder / (name + ".m4r"));
        QCOMPARE(window.statusText(),
                 QStringLiteral("已保存：") + QString::fromUtf8(window.savedFile().string()));
        QVERIFY(fs::is_regular_file(window.savedFile()));
        const QString tags = probe(window.savedFile(), "format_tags=title");
        QVERIFY2(tags.contains(QStringLiteral("TAG:title=Own Title 你好")), qPrintable(tags));
    }

    void theMakerOpensCentredOverItsWindow() {
        // A window a little off the screen's centre, with room around it.
        QWidget over;
        const QRect room = QApplication::primaryScreen()->availableGeometry();
        QRect place(0, 0, 780, 400);
        // 12 px across and 9 px down from the screen's centre: a maker centred on the screen
        // instead would be 12 + 9 = 21 px off, well over the 2 px allowed below.
        place.moveCenter(room.center() + QPoint(12, 9));
        over.setGeometry(place);
        over.show();
        QTRY_VERIFY(over.isVisible());
        shell::openMakerWindow(song_, "centred", &over);
        MakerWindow* made = nullptr;
        // The maker is looked for among the top-level windows, and the last one found is taken.
        // This relies on the earlier tests having destroyed theirs, which their unique_ptr or
        // local window does.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* maker = qobject_cast<MakerWindow*>(top)) made = maker;
        QVERIFY(made != nullptr);
        QTRY_VERIFY(made->isVisible());
        // Both centres are taken with the window frames, so a title bar the system adds counts for
        // both.
        const QPoint off = made->frameGeometry().center() - over.frameGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        made->close();
    }

    void aDraggedHandleSnapsToTheNearestBeatAndWithAltMovesFreely() {
        // A click track at 120 BPM, its clicks from 0.25 s on.
        const fs::path clicks = work_ / "clicks.wav";
        {
            maker::Song song;
            song.channels = 2;
            song.frames = maker::frameAt(60);
            song.samples.resize(size_t(song.frames) * 2);
            // One click every 0.5 s is 120 a minute. The last starts at 59.75 s and lasts 10 ms,
            // so it ends at 59.76 s, inside the 60 s of samples. Steps of 0.5 from 0.25 are exact
            // in a double, so the times do not drift.
            for (double t = 0.25; t < 60; t += 0.5)
                for (int64_t i = 0; i < maker::frameAt(0.01); ++i)
                    song.samples[size_t(2 * (maker::frameAt(t) + i))] =
                        song.samples[size_t(2 * (maker::frameAt(t) + i) + 1)] = int16_t(std::lrint(
                            26000 * std::exp(-double(i) / 100) *
                            std::sin(2 * std::numbers::pi * 1500 * maker::secondsAt(i))));
            const maker::Clip clip(song, {0, song.frames}, 0, 0);
            QVERIFY(maker::saveRingtone(clip, maker::Format::wav, "", clicks,
                                        maker::TakenName::refuse));
        }
        // Decoded here a second time, apart from the window, to have the list of beats that the
        // window's selections are compared with.
        const auto decoded = maker::decodeSong(clicks);
        QVERIFY(decoded && !decoded->beats.empty());
        const std::vector<int64_t>& beats = decoded->beats;
        auto window = open(clicks);
        QTRY_VERIFY_WITH_TIMEOUT(window->loaded(), 20000);
        // The tempo found, and the zoom told.
        QVERIFY2(window->statusText().contains(QStringLiteral("节拍 120 BPM")),
                 qPrintable(window->statusText()));
        QVERIFY2(window->statusText().contains(QStringLiteral("Ctrl+滚轮缩放")),
                 qPrintable(window->statusText()));
        // The suggestion's ends are on beats.
        const maker::Selection suggested = window->waveform->selection();
        // A binary search, so the beats have to be in rising order; the same holds for lower_bound
        // further down.
        QVERIFY(std::binary_search(beats.begin(), beats.end(), suggested.start));
        QVERIFY(std::binary_search(beats.begin(), beats.end(), suggested.end));

        shell::WaveformView* view = window->waveform;
        view->setSelection({maker::frameAt(10), maker::frameAt(30)});
        QVERIFY(!view->scrollBar()->isVisibleTo(view));
        // Shown whole, 60 s over, say, 600 px would be 100 ms a pixel, too coarse to drop a handle
        // 50 ms from a beat.
        for (int i = 0; i < 12; ++i) view->zoom(1.25, view->width() / 2);  // ~14 ms a pixel
        QVERIFY(view->scrollBar()->isVisibleTo(view));
        // Unlike the one in the first test, this counts from the first frame shown, so it holds
        // for a zoomed and scrolled view. Its result is out of date once the view scrolls.
        const auto xOf = [&](int64_t frame) {
            return int(double(frame - view->firstShown()) * view->width() /
                       double(view->shownFrames()));
        };
        const auto drag = [&](int64_t to, Qt::KeyboardModifiers modifiers) {
            const int64_t end = view->selection().end;
            view->setFocusedHandle(shell::WaveformView::Handle::end);  // scrolls it into view
            // Worked out after the handle has been scrolled into view, as the scrolling changes
            // which x a frame is at.
            const QPoint grip(xOf(end), 40), dropped(xOf(to), 40);
            QTest::mousePress(view, Qt::LeftButton, {}, grip);
            QMouseEvent move(QEvent::MouseMove, dropped, view->mapToGlobal(dropped), Qt::NoButton,
                             Qt::LeftButton, modifiers);
            QApplication::sendEvent(view, &move);
            QTest::mouseRelease(view, Qt::LeftButton, modifiers, dropped);
        };
        // 50 ms after a beat: onto it. With Alt: where the mouse left it.
        const int64_t beat = *std::lower_bound(beats.begin(), beats.end(), maker::frameAt(30));
        view->setFocusedHandle(shell::WaveformView::Handle::end);
        drag(beat + maker::frameAt(0.05), Qt::NoModifier);
        QCOMPARE(view->selection().end, beat);
        drag(beat + maker::frameAt(0.05), Qt::AltModifier);
        QVERIFY2(
            std::abs(view->selection().end - (beat + maker::frameAt(0.05))) < maker::frameAt(0.02),
            qPrintable(window->endField->text()));
        // The arrows keep their 0.1 s steps, off the beats.
        const int64_t before = view->selection().end;
        key(view, Qt::Key_Right);
        QCOMPARE(view->selection().end, before + maker::kSampleRate / 10);

        // 对齐循环 offers an end on a beat near where it is, and moves it there.
        QVERIFY(window->alignButton->isEnabled());
        // Captions hold GBK bytes, so Chinese words are converted before they are searched for;
        // "LUFS" and digits are the same in both encodings.
        QVERIFY(window->seamLabel->caption().bytes().find(
                    platform::utf8ToGbk("接缝最顺的结尾是").bytes()) != std::string::npos);
        QTest::mouseClick(window->alignButton, Qt::LeftButton);
        const int64_t aligned = view->selection().end;
        QVERIFY(std::binary_search(beats.begin(), beats.end(), aligned));
        // The end offered has to be near: within 3 s of where the drag had left it.
        QVERIFY(std::abs(aligned - before) <= 3 * maker::kSampleRate);
        QVERIFY(window->seamLabel->caption().bytes().find(
                    platform::utf8ToGbk("结尾已移到").bytes()) != std::string::npos);
        QVERIFY(!window->alignButton->isEnabled());  // nothing smoother to offer
        // 试听铃声循环 rings it, with the seam shown, or says there is no device.
        QTest::mouseClick(window->ringButton, Qt::LeftButton);
        // Either outcome ends the wait, as a machine without a sound device can show nothing but
        // the message.
        QTRY_VERIFY_WITH_TIMEOUT(
            window->ringPlaying() || window->statusText().contains(QStringLiteral("没有可以放音")),
            10000);
        if (window->ringPlaying()) {
            QVERIFY(view->seamShown());
            QTest::mouseClick(window->ringButton, Qt::LeftButton);
            QVERIFY(!window->ringPlaying());
            // The mark at the seam belongs to the playing and has to go when the second click
            // stops it.
            QVERIFY(!view->seamShown());
        }
    }

    void aSongWithoutASteadyBeatSaysSo() {
        // song_ is one steady tone with two changes of loudness, so it has no regular beat to
        // find.
        auto window = open(song_);
        QTRY_VERIFY_WITH_TIMEOUT(window->loaded(), 20000);
        QVERIFY2(window->statusText().contains(QStringLiteral("没有稳定的节拍")),
                 qPrintable(window->statusText()));
        QVERIFY(!window->alignButton->isEnabled());
        QVERIFY(window->seamLabel->caption().bytes().find(
                    platform::utf8ToGbk("无法对齐").bytes()) != std::string::npos);
    }

    void aFileThatIsNoSongSaysSo() {
        const fs::path page = work_ / "page.mp3";
        // The stream is a temporary, closed at the end of this statement, so the page is on disk
        // before the window opens it. The name says .mp3 but the content is HTML.
        std::ofstream(page) << "<!DOCTYPE html><html><body>Not found</body></html>\n";
        auto window = open(page);
        // loaded() does not become true for this file, so the progress going away is the sign that
        // decoding has ended.
        QTRY_VERIFY_WITH_TIMEOUT(window->progress->isHidden(), 20000);
        QVERIFY(!window->loaded());
        QVERIFY(!window->saveButton->isEnabled());
        QVERIFY2(window->statusText().contains(QStringLiteral("无法识别")),
                 qPrintable(window->statusText()));
    }
};

// Supplies main() with a QApplication. As the Q_OBJECT class is defined in a .cpp, moc's output
// has to be included after it.
QTEST_MAIN(MakerWindowTest)
#include "maker_window_test.moc"
