// The song menu, the preview window and the link buttons on the real main
// window, with the desktop's opener and program starter
// recorded; and one download from a right click through the real Download
// program and engine.
#include "browser/listing/window/song_menu.h"
#include "browser/listing/settings.h"
#include "browser/listing/song_service.h"
#include "browser/listing/window/address_lookup.h"
#include "browser/listing/window/main_window.h"
#include "browser/listing/window/preview_window.h"
#include "browser/listing/window/song_player.h"
#include "browser/ringtone_maker/window/maker_window.h"
#include "browser/shared/desktop.h"
#include "browser/shell/startup.h"
#include "catalogue.h"
#include "event_wait.h"
#include "exui/qtext.h"
#include "held_answer.h"
#include "kill_processes.h"
#include "loopback_server.h"
#include "main_window_fixture.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/places.h"
#include "server.h"
#include "song_audio.h"

#include <QApplication>
#include <QAudioDevice>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

using platform::Text;
using shell::MainWindow;
using namespace platform::literals;
using listing::Setting;
namespace fs = std::filesystem;

namespace {

// The preview's browser, a web view from the web view's module.
QWebEngineView* webView(const shell::PreviewWindow* preview) {
    // The cast gives null when the preview has no browser, as after it is closed.
    return qobject_cast<QWebEngineView*>(preview->browser);
}

using testsupport::killProcessesOf;
using testsupport::text;

// How many of the web engine's processes descend from this one.
int webEngineProcessCount() {
    // The parents are collected in one pass over /proc and walked afterwards, because a process
    // may be listed before its parent.
    std::map<pid_t, pid_t> parents;
    DIR* proc = ::opendir("/proc");
    // If /proc can't be opened the loop body never runs and the count is 0.
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        // atoi gives 0 for entries that are not process numbers, such as "self", and those are
        // passed over.
        if (pid <= 0) continue;
        // A process that ended since the directory was read has no status file any more; the
        // stream then yields no lines and the process stays out of the map.
        std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0) parents[pid] = std::atoi(line.c_str() + 5);
    }
    if (proc) ::closedir(proc);
    int count = 0;
    for (const auto& [pid, parent] : parents) {
        std::error_code error;
        // The overload with an error code keeps a process that has ended, or whose link may not be
        // read, from throwing; it is skipped instead.
        const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (error || exe.filename() != "QtWebEngineProcess") continue;
        // Climbs from parent to parent until it meets this process, so helpers started by helpers
        // count too. If this process is 100, its child 120 and that one's child 130, the walk for
        // 130 goes 120, 100 and counts it. It ends at process 1 or at a parent that is not in the
        // map.
        for (pid_t p = parent; p > 1; p = parents.count(p) ? parents[p] : 0)
            if (p == ::getpid()) {
                ++count;
                break;
            }
    }
    return count;
}

// The resident KiB of the web engine's unwritten, read-only pages.
long webEngineCodeKiB() {
    std::ifstream smaps("/proc/self/smaps");
    long total = 0;
    bool counted = false;
    for (std::string line; std::getline(smaps, line);) {
        // smaps gives each mapping a header line with its permissions, followed by lines of
        // figures. A header decides whether the figures after it count, until the next header is
        // met.
        if (line.find(" r-xp ") != std::string::npos || line.find(" r--p ") != std::string::npos ||
            line.find(" rw-p ") != std::string::npos || line.find(" ---p ") != std::string::npos) {
            // Writable mappings of the library are left out, which leaves its code and its
            // read-only data.
            counted = line.find("libQt6WebEngineCore.so") != std::string::npos &&
                      line.find(" rw-p ") == std::string::npos;
            continue;
        }
        // The figure follows the four characters of "Rss:"; stol skips the blanks before it and
        // stops at the unit.
        if (counted && line.rfind("Rss:", 0) == 0) total += std::stol(line.substr(4));
    }
    return total;
}

}  // namespace

// The suites that play run with a sound device of their own.
constexpr const char* kNeedsSound = "no sound device: run it under tests/support/with_sound.sh";

// Runs the song actions against a loopback server that also plays the download service. In init
// the desktop's two functions are replaced by recorders before the window opens, so opening an
// address or starting a program only adds to opened_ or started_; cleanup closes the window first
// and then puts the real ones back. Most tests begin with fillAndSelect, which lists category "0",
// and some then use plantId to give a song an id that makes the service answer slowly, late or
// oddly. Rows count from 1 throughout, while tree items and catalogue entries count from 0.
class SongMenuTest : public QObject, public testsupport::MainWindowFixture {
    Q_OBJECT

    shell::Desktop realDesktop_;
    // Both records are emptied in init, so they hold only what the running test caused.
    std::vector<Text> opened_;
    std::vector<std::pair<fs::path, std::vector<Text>>> started_;
    // The service's answer for the id "held", given when the test lets it go.
    std::mutex heldMutex_;
    // Shared, because the server's thread takes its own copy. Asking for another held answer
    // replaces this pointer while an earlier request may still be using the old one.
    std::shared_ptr<testsupport::HeldAnswer> held_;

    std::shared_ptr<testsupport::HeldAnswer> holdNextAnswer() {
        // The lock covers the pointer only; the answer is then used without it by both threads.
        std::lock_guard lock(heldMutex_);
        held_ = std::make_shared<testsupport::HeldAnswer>("http://" + server_->host() +
                                                          "/ring/held.wav");
        return held_;
    }
    std::shared_ptr<testsupport::HeldAnswer> heldAnswer() {
        std::lock_guard lock(heldMutex_);
        return held_;
    }

    void fillAndSelect(int row) {
        QTest::mouseClick(window_->categoryButtons[0], Qt::LeftButton);
        // Rows alone are not enough: the worker count must be back at zero too, so that no listing
        // is running when the test acts on the row.
        QVERIFY(testsupport::waitUntil(
            [&] {
                return session_->workersRunning == 0 && window_->songListView->rowCount() == 30;
            },
            10000));
        window_->songListView->selectRow(row);
    }
    // Gives the listed song of a row another id, where the song actions take
    // it from.
    void plantId(int row, const Text& id) {
        // Songs are filed under the listing's generation. It is read once so that the lookup and
        // the replacement concern the same listing, and a fill must have come before, or there is
        // no song to change.
        const uint64_t generation = session_->generation.load();
        // The whole song is copied and put back with one field changed, so its name and the rest
        // stay as listed; the list's cells are not touched.
        std::optional<listing::Song> planted = session_->songs.song(generation, row);
        QVERIFY(planted.has_value());
        planted->id = id;
        QVERIFY(session_->songs.replace(generation, row, *planted));
    }
    const demo::Song& song(int row) {
        return catalogue_.category("0")[static_cast<size_t>(row - 1)];
    }
    // The address the service below gives for the song's id, so the tests can compare what the
    // window received with it.
    Text audioOf(int row) {
        return Text::fromGbkBytes("http://" + server_->host() + "/ring/" + song(row).id + ".wav");
    }

private slots:
    void initTestCase() {
        server_ = std::make_unique<testsupport::LoopbackServer>([this](httplib::Server& s) {
            // The service answers as the demo's does, and for the id "special"
            // an address full of query characters.
            s.Get("/ringweb/ringweb.php",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      const std::string id = request.get_param_value("rid");
                      // A slow service for the id "slow"; for "held", one that
                      // answers when the test lets it.
                      if (id == "slow")
                          std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                      if (id == "held") {
                          // A test calls holdNextAnswer before it causes this request. With no
                          // held answer set, the handler returns without content.
                          if (const auto held = heldAnswer()) held->hold(response);
                          return;
                      }
                      // The address is built from the request's own Host header, so it leads back
                      // to this server. For an ordinary id x it ends in /ring/x.wav, the same form
                      // as audioOf.
                      response.set_content(id == "special"
                                               ? "http://h/a b.wav?x=1&y=2"
                                               : "http://" + request.get_header_value("Host") +
                                                     "/ring/" + id + ".wav",
                                           "text/plain");
                  });
            // Added after the service's route: httplib tries routes in the order they were added,
            // so the handler above is met first for its path.
            demo::addRoutes(s, catalogue_);
        });
        // The host includes the port, known only once the server runs, so the variables are set
        // here, after it has started and before init opens a window.
        const QByteArray host = QByteArray::fromStdString(server_->host());
        qputenv("QUORVEL_CATALOGUE_HOST", host);
        qputenv("QUORVEL_DOWNLOAD_SERVICE_HOST", host);
        qputenv("QUORVEL_PLAYER_PAGE_ADDRESS", "http://" + host + "/cmp4/play.swf");
        qputenv("QUORVEL_BLANK_PAGE_ADDRESS", "http://" + host + "/cmp4/0.txt");
        (void)platform::createDirectory(platform::programDir() / "data");
        // Copied before init replaces its functions for the first time.
        realDesktop_ = shell::desktop();
    }

    void init() {
        opened_.clear();
        started_.clear();
        // Set before the window opens, so that nothing it does from then on reaches the real
        // desktop.
        shell::desktop().open = [this](const Text& address) { opened_.push_back(address); };
        shell::desktop().start = [this](const fs::path& program, const std::vector<Text>& args) {
            started_.emplace_back(program, args);
        };
        openMainWindow();
    }

    void cleanup() {
        // The window goes while the recorders are still in place.
        closeMainWindow();
        shell::desktop() = realDesktop_;
    }

    // Whether the song menu pops up for a menu event, and where. The menu
    // runs its own loop until it is closed, so that once raise returns what
    // it showed has been seen.
    std::optional<QPoint> menuOpensAt(const std::function<void()>& raise) {
        // Stays empty if no popup shows up. Qt Test takes only slots without arguments and without
        // a result for tests, so helpers like this one can stand among them.
        std::optional<QPoint> at;
        auto closePopup = [&] {
            if (auto* popup = QApplication::activePopupWidget()) {
                // Only the first popup's place is kept, though the timer may fire again before it
                // is gone.
                if (!at) at = popup->pos();
                popup->close();
            }
        };
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, closePopup);
        // The timer fires inside the menu's own loop. Without it raise would not return, since
        // nobody else closes the menu.
        look.start(10);
        raise();
        QCoreApplication::processEvents();  // a menu posted, not run, shows too
        closePopup();
        return at;
    }

    void withNoRowSelectedTheMenuDoesNotOpen() {
        // No listing was made in this test, so there is no row to be selected.
        QVERIFY(!menuOpensAt([&] { shell::onSongListMenuEvent(*window_, *session_, 0, 0); }));
    }

    void aRowWithoutAnIdOffersNoSongActions() {
        fillAndSelect(2);
        // The id is blanked only in the session's song and the cell still shows the old one, so
        // the refusal has to come from the session.
        plantId(2, "");
        QVERIFY(!menuOpensAt([&] { shell::onSongListMenuEvent(*window_, *session_, 0, 0); }));
        QTest::keyClick(window_->songListView, Qt::Key_Return);
        QVERIFY(!window_->previewWindow->isVisible());
    }

    void theKeyboardOpensTheMenuAtTheSelectedRow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void theKeyboardOpensTheMenuAtTheSelectedRow() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        fillAndSelect(5);
        exui::ListView& list = *window_->songListView;
        list.setFocus();
        // A menu that opened at the mouse pointer instead of the row would be found far from where
        // it is expected.
        QCursor::setPos(QPoint(3, 3));  // far from the row
        // Row 5 is tree item 4. Its lower left corner is turned into screen coordinates, as the
        // popup's position is given in them.
        const QPoint row =
            list.viewport()->mapToGlobal(list.visualItemRect(list.topLevelItem(4)).bottomLeft());
        const auto at = menuOpensAt([&] {
            if (key == Qt::Key_Menu) {
                // The event carries empty points, so the place can only come from the selected
                // row.
                QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
                QCoreApplication::sendEvent(list.viewport(), &event);
            } else {
                QTest::keyClick(&list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            }
        });
        QVERIFY(at.has_value());
        // The distances across and down are added and must stay under 8 pixels, which leaves room
        // for a frame or a small offset.
        QVERIFY2((*at - row).manhattanLength() < 8,
                 qPrintable(QString("menu at %1,%2, row at %3,%4")
                                .arg(at->x())
                                .arg(at->y())
                                .arg(row.x())
                                .arg(row.y())));
    }

    void enterOrADoubleClickPreviewsASong() {
        fillAndSelect(4);
        exui::ListView& list = *window_->songListView;
        QTest::keyClick(&list, Qt::Key_Return);
        QVERIFY(window_->previewWindow->isVisible());
        QCOMPARE(window_->previewWindow->skinCaption(), "【Let It Go 冰雪奇缘】铃声试听"_gbk);
        QTest::keyClick(window_->previewWindow, Qt::Key_Escape);
        QVERIFY(!window_->previewWindow->isVisible());  // Escape closes the preview
        // Item 5 is row 6, while row 4 is still selected. The caption checked below therefore
        // shows that the clicked row is previewed and not the former selection.
        const QPoint sixth = list.visualItemRect(list.topLevelItem(5)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          sixth);  // a double click's first press
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, sixth);
        QVERIFY(window_->previewWindow->isVisible());
        QCOMPARE(window_->previewWindow->skinCaption(),
                 "【"_gbk + list.cell(6, listing::kNameColumn) + "】铃声试听"_gbk);
    }

    void theWindowPaintsAndDropsInputWhileTheAddressIsLookedUp() {
        fillAndSelect(1);
        // The service takes 1200 ms for this id, which makes the wait long enough to act in.
        plantId(1, "slow");
        const size_t listings = listingRequestCount();
        bool ranEvents = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        // Due 300 ms into the lookup. It can fire then only if the lookup runs the event loop,
        // which is what ranEvents records.
        QTimer::singleShot(300, [&] {
            ranEvents = true;
            cursor = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                    : Qt::ArrowCursor;
            QTest::mouseClick(window_->categoryButtons[2], Qt::LeftButton);  // dropped
        });
        QElapsedTimer timer;
        timer.start();
        window_->songMenuItems[2]->trigger();
        // Less than the service's 1200 ms, but far more than a lookup that did not wait would
        // need.
        QVERIFY(timer.elapsed() >= 1000);
        QVERIFY(ranEvents);
        QCOMPARE(cursor, Qt::WaitCursor);
        // The wait cursor belongs to the whole application, so it has to be taken back when the
        // lookup ends.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(window_->previewWindow->isVisible());
        // A click let through would have started a listing (or the pause
        // before it) as it came; whatever it started has asked by its end.
        QCOMPARE(session_->workersRunning.load(), 0);
        WAIT_FOR_WORKERS(10000);
        QCOMPARE(listingRequestCount(), listings);  // the click during the wait was dropped
    }

    void aLookupThatNeverEndsGivesUpAsOnAnEmptyAnswer() {
        const auto held = holdNextAnswer();
        QElapsedTimer timer;
        timer.start();
        // Called directly with a patience of 700 ms. The answer is not released before the checks
        // are done, so only the time limit can end the call, and it then gives an empty address.
        QCOMPARE(shell::lookUpAudioAddress("held", std::chrono::milliseconds(700)), Text());
        QVERIFY(timer.elapsed() >= 700);  // its patience, at least
        QVERIFY(!held->hasAnswered());    // given up before the service answered
        held->release();
    }

    void aRightClickOnASongOpensTheMenuWithItsItems() {
        fillAndSelect(1);
        QStringList items;
        QStringList tips;
        bool tipsShown = false;
        // Runs in the menu's own loop: it reads the items and closes the menu, and only then does
        // sendEvent below return.
        QTimer::singleShot(100, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    items << action->text();
                    tips << action->toolTip() + QLatin1Char('|') + action->statusTip();
                }
                tipsShown = menu->toolTipsVisible();
                menu->close();
            }
        });
        exui::ListView& list = *window_->songListView;
        // Item 2 is row 3, while row 1 is selected. That row 3 is selected at the end shows that
        // the right click itself moves the selection.
        const QRect third = list.visualItemRect(list.topLevelItem(2));
        QContextMenuEvent event(QContextMenuEvent::Mouse, third.center(),
                                list.viewport()->mapToGlobal(third.center()));
        QCoreApplication::sendEvent(list.viewport(), &event);
        // The empty string in fourth place is the separator. It has neither tool tip nor status
        // tip, so in the list of tips it appears as a lone bar.
        QCOMPARE(items, QStringList({text("下载此铃声【１】"_gbk), text("下载此铃声【２】"_gbk),
                                     text("铃声试听"_gbk), QString(), text("制作手机铃声…"_gbk)}));
        // Each item says what it does, beside its unchanged caption.
        const QString save = text("用下载器保存到铃声下载目录"_gbk);
        const QString browser = text("在网页浏览器中打开铃声地址"_gbk);
        const QString preview = text("在试听窗口中播放"_gbk);
        const QString make = text("截取一段做成手机铃声（先下载到铃声下载目录）"_gbk);
        QCOMPARE(tips,
                 QStringList({save + '|' + save, browser + '|' + browser, preview + '|' + preview,
                              QStringLiteral("|"), make + '|' + make}));
        QVERIFY(tipsShown);
        QCOMPARE(list.selectedRow(), 3);
    }

    void theFirstItemHandsTheSongToTheDownloader() {
        fillAndSelect(4);  // "Let It Go 冰雪奇缘"_gbk
        window_->songMenuItems[0]->trigger();
        QCOMPARE(started_.size(), size_t(1));
        QCOMPARE(started_[0].first, listing::downloaderPath());
        // Two arguments in this order: the file name to save under, with its extension, and the
        // audio address.
        QCOMPARE(started_[0].second, (std::vector<Text>{"Let It Go 冰雪奇缘.wav"_gbk, audioOf(4)}));
    }

    void theFirstItemReplacesWhatNoFileNameHolds() {
        fillAndSelect(2);  // "你是谁?/我是谁"_gbk
        window_->songMenuItems[0]->trigger();
        QCOMPARE(started_.size(), size_t(1));
        // Each character a file name can't hold becomes one underscore, so the "?" and the "/"
        // side by side give two.
        QCOMPARE(started_[0].second[0], "你是谁__我是谁.wav"_gbk);
    }

    static std::vector<shell::MakerWindow*> makerWindows() {
        // Maker windows are found among the application's top-level widgets, since no member of
        // the main window is used to reach them.
        std::vector<shell::MakerWindow*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* maker = qobject_cast<shell::MakerWindow*>(widget)) windows.push_back(maker);
        return windows;
    }

    static size_t fileWatchers() {
        // The watch is a direct child of the application object. Counting it before and after
        // shows when it starts and ends, without reaching into the code that made it.
        return qApp->findChildren<QFileSystemWatcher*>(Qt::FindDirectChildrenOnly).size();
    }

    void theMakerItemFetchesTheSongFirstThenOpensTheMakerOnIt() {
        fillAndSelect(4);  // "Let It Go 冰雪奇缘"_gbk
        const fs::path target = platform::downloadDir() / "Let It Go 冰雪奇缘.wav";
        // With the file left from an earlier run, the maker would open at once and the first half
        // would not be tested.
        fs::remove(target);
        const size_t watchersBefore = fileWatchers();
        window_->makeRingtoneItem->trigger();
        // Not in the download folder: Download fetches it as the first item would.
        QCOMPARE(started_.size(), size_t(1));
        QCOMPARE(started_[0].first, listing::downloaderPath());
        QCOMPARE(started_[0].second, (std::vector<Text>{"Let It Go 冰雪奇缘.wav"_gbk, audioOf(4)}));
        // Starting the download must not open the maker yet, as there is no file to open.
        QVERIFY(makerWindows().empty());
        // The download folder is watched for the file.
        QCOMPARE(fileWatchers(), watchersBefore + 1);
        // Download stores the whole file under its name: the maker opens on it, once.
        const fs::path work = platform::downloadDir() / ".Let It Go 冰雪奇缘.wav.xltd";
        // Written under a working name first and then renamed, so the target appears in one step
        // with all its content. The maker must not open on the working file.
        QVERIFY(platform::writeFile(work, demo::songAudio(song(4).id)));
        fs::rename(work, target);
        QVERIFY(testsupport::waitUntil([&] { return makerWindows().size() == 1; }, 10000));
        // Once the watch is gone, nothing more can open one.
        QVERIFY(testsupport::waitUntil([&] { return fileWatchers() == watchersBefore; }, 10000));
        QCOMPARE(makerWindows().size(), size_t(1));
        // The test deletes the window itself, so the second half starts again with no maker open.
        delete makerWindows()[0];

        // There already: no second download, the maker opens at once.
        window_->makeRingtoneItem->trigger();
        // Still the one start from the first half. This time the maker is checked without a wait,
        // as the file is already there.
        QCOMPARE(started_.size(), size_t(1));
        QCOMPARE(makerWindows().size(), size_t(1));
        delete makerWindows()[0];
        fs::remove(target);
    }

    void theSecondItemOpensTheAudioAddress() {
        fillAndSelect(5);
        window_->songMenuItems[1]->trigger();
        // The list holds exactly one address, so the browser was asked once.
        QCOMPARE(opened_, std::vector<Text>{audioOf(5)});
        QVERIFY(started_.empty());
    }

    void aPreviewShowsThePlayerAndItsSong() {
        fillAndSelect(4);
        shell::PreviewWindow& preview = *window_->previewWindow;
        QVERIFY(!preview.isVisible());
        window_->songMenuItems[2]->trigger();
        QVERIFY(preview.isVisible());
        QCOMPARE(preview.skinCaption(), "【Let It Go 冰雪奇缘】铃声试听"_gbk);
        // The preview does not go to the audio itself but to the player's page, with the audio's
        // address handed to it.
        QCOMPARE(preview.address(), listing::playerAddress(audioOf(4)));
        QCOMPARE(preview.browser->geometry(), QRect(6, 26, 468, 71));

        // A second preview while shown changes the title and the player only.
        preview.move(120, 140);
        window_->songListView->selectRow(6);
        window_->songMenuItems[2]->trigger();
        QVERIFY(preview.isVisible());
        QCOMPARE(preview.pos(), QPoint(120, 140));
        QCOMPARE(
            preview.skinCaption(),
            "【"_gbk + window_->songListView->cell(6, listing::kNameColumn) + "】铃声试听"_gbk);
        QCOMPARE(preview.address(), listing::playerAddress(audioOf(6)));

        // Closing only hides it, on the blank page; the next preview shows it again in place.
        preview.close();
        QVERIFY(!preview.isVisible());
        // Closing also leaves the song's player page, so nothing goes on playing in a hidden
        // window.
        QCOMPARE(preview.address(), listing::setting(Setting::blankPageAddress));
        window_->songMenuItems[2]->trigger();
        QVERIFY(preview.isVisible());
        QCOMPARE(preview.pos(), QPoint(120, 140));
    }

    void closingThePreviewLetsItsWebEngineGo() {
        fillAndSelect(3);
        shell::PreviewWindow* preview = window_->previewWindow;
        window_->songMenuItems[2]->trigger();
        QVERIFY(preview->browser != nullptr);
        bool loaded = false;
        // The signal reports whether the load succeeded, so the wait below needs a successful load
        // and not merely a finished one.
        connect(webView(preview), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
        QVERIFY(testsupport::waitUntil([&] { return loaded; }, 15000));
        QVERIFY(webEngineProcessCount() >= 1);  // the renderer
        // The player page plays: its audio's clock runs. Answers that come
        // after the test has gone on land in a value that outlives it.
        auto played = std::make_shared<double>(0);
        for (int i = 0; i < 100 && *played <= 0; ++i) {
            // The script's result comes back later through the callback, so the loop asks up to
            // 100 times at 100 ms, ten seconds at most. While the page has no audio element the
            // script gives 0 instead of failing.
            webView(preview)->page()->runJavaScript(
                QStringLiteral("(document.querySelector('audio') || {}).currentTime || 0"),
                [played](const QVariant& time) { *played = time.toDouble(); });
            QTest::qWait(100);
        }
        QVERIFY(*played > 0);

        // A QPointer turns null when its object is destroyed. The preview drops its own pointer at
        // once on closing, while the browser may be deleted a little later, so that is waited for
        // separately.
        const QPointer<QWebEngineView> browser = webView(preview);
        preview->close();
        QVERIFY(preview->browser == nullptr);
        QCOMPARE(preview->address(), listing::setting(Setting::blankPageAddress));
        QVERIFY(testsupport::waitUntil([&] { return browser.isNull(); }, 2000));
        // The renderer process ends with the browser that used it, and the
        // web engine's code that the preview brought in is let go.
        const long codeWhileShown = webEngineCodeKiB();
        QVERIFY(testsupport::waitUntil([&] { return webEngineProcessCount() == 0; }, 10000));
        // A fall below a quarter is required, not to zero, since the library may stay loaded. If
        // it began at 80000 KiB, it would have to end below 20000.
        QVERIFY2(
            testsupport::waitUntil([&] { return webEngineCodeKiB() < codeWhileShown / 4; }, 10000),
            qPrintable(QString("%1 KiB of %2").arg(webEngineCodeKiB()).arg(codeWhileShown)));

        // The same window, loaded once, shows the next preview with a new browser.
        window_->songMenuItems[2]->trigger();
        // The window is kept over a close and only its browser is made anew, so pointers to the
        // preview stay valid.
        QCOMPARE(window_->previewWindow, preview);
        QVERIFY(preview->isVisible() && preview->browser != nullptr);
        QCOMPARE(preview->address(), listing::playerAddress(audioOf(3)));
        QCOMPARE(webView(preview)->url().toString(), text(listing::playerAddress(audioOf(3))));
        preview->close();
    }

    size_t serviceRequestsFor(const std::string& id) {
        size_t n = 0;
        // Each comparison counts as 0 or 1. The whole request log is searched, so callers take a
        // count first and compare with it later.
        for (const auto& request : server_->requests())
            n += request.path == "/ringweb/ringweb.php" &&
                 request.target.find("rid=" + id) != std::string::npos;
        return n;
    }

    void spacePlaysTheSelectedSongAndMarksItsRow() {
        // Without a sound device this fails instead of being skipped; the test for that case is
        // withoutASoundDeviceSpaceSaysSo, which skips itself when there is one.
        QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), kNeedsSound);
        fillAndSelect(4);
        exui::ListView& list = *window_->songListView;
        auto* player = list.findChild<shell::SongPlayer*>();
        QVERIFY(player != nullptr);
        // The player is made only once there is something to play, so this pointer must be checked
        // for null before use.
        QVERIFY(player->player() == nullptr);  // no media player before the first play
        const std::vector<Text> cells = {list.cell(4, listing::kNameColumn),
                                         list.cell(4, listing::kSingerColumn),
                                         list.cell(4, listing::kIdColumn)};
        const size_t asked = serviceRequestsFor(song(4).id);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Space);
        // Row and mark are set by the key press itself, before the address is known; the media
        // player appears only after the lookup, so it is waited for.
        QCOMPARE(player->playingRow(), 4);
        QCOMPARE(list.markedRow(), 4);
        QVERIFY(window_->previewWindow->browser == nullptr);  // no web page
        QVERIFY(testsupport::waitUntil([&] { return player->player() != nullptr; }, 5000));
        QCOMPARE(player->player()->source().toString(), text(audioOf(4)));
        // One request more: a single press looks the address up once.
        QCOMPARE(serviceRequestsFor(song(4).id), asked + 1);
        // Playing leaves the list's cells as they were.
        QCOMPARE((std::vector<Text>{list.cell(4, listing::kNameColumn),
                                    list.cell(4, listing::kSingerColumn),
                                    list.cell(4, listing::kIdColumn)}),
                 cells);
        // With the song playing, the first menu item still hands over the plain name and address,
        // so the mark on the row has not found its way into them.
        window_->songMenuItems[0]->trigger();
        QCOMPARE(started_.at(0).second,
                 (std::vector<Text>{"Let It Go 冰雪奇缘.wav"_gbk, audioOf(4)}));

        // Space on it again stops it.
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(list.markedRow(), -1);
        QCOMPARE(player->player()->playbackState(), QMediaPlayer::StoppedState);

        // Space on another song plays that one; Escape stops it.
        list.selectRow(6);
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(list.markedRow(), 6);
        // The media player already exists from the first song, so the wait is for its source to
        // change.
        QVERIFY(testsupport::waitUntil(
            [&] { return player->player()->source().toString() == text(audioOf(6)); }, 5000));
        // The selection moves to row 2 while row 6 plays on. Space on a row without an id neither
        // starts that row nor stops the other.
        list.selectRow(2);
        plantId(2, "");
        QTest::keyClick(&list, Qt::Key_Space);  // a row without an id plays nothing
        QCOMPARE(list.markedRow(), 6);
        QTest::keyClick(&list, Qt::Key_Escape);
        QCOMPARE(list.markedRow(), -1);
        QCOMPARE(player->player()->playbackState(), QMediaPlayer::StoppedState);
    }

    void withoutASoundDeviceSpaceSaysSo() {
        if (!QMediaDevices::defaultAudioOutput().isNull()) QSKIP("a sound device is there");
        fillAndSelect(4);
        exui::ListView& list = *window_->songListView;
        auto* player = list.findChild<shell::SongPlayer*>();
        QVERIFY(player != nullptr);
        // Taken before the key press, so that the last check can tell whether a lookup was made.
        const size_t asked = serviceRequestsFor(song(4).id);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Space);
        // Said by the row, and nothing runs on in silence.
        QVERIFY(testsupport::waitUntil([] { return QToolTip::isVisible(); }, 5000));
        QCOMPARE(QToolTip::text(), text("没有可以放音的设备"_gbk));
        QCOMPARE(list.markedRow(), -1);
        QCOMPARE(player->playingRow(), -1);  // nothing waits for its address
        QVERIFY(player->player() == nullptr);
        // No lookup starts: no request comes in a while given it.
        QVERIFY(
            !testsupport::waitUntil([&] { return serviceRequestsFor(song(4).id) > asked; }, 300));
        // The tool tip belongs to the whole application, so it is taken down before the next test.
        QToolTip::hideText();
    }

    void theLookupForSpaceDoesNotHoldTheWindowAndAStopDropsItsAnswer() {
        QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), kNeedsSound);
        fillAndSelect(1);
        exui::ListView& list = *window_->songListView;
        auto* player = list.findChild<shell::SongPlayer*>();
        // The held answer is made before Space is pressed, since the service looks for it when the
        // request arrives.
        auto held = holdNextAnswer();
        plantId(1, "held");
        const size_t asked = serviceRequestsFor("held");
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Space);
        QVERIFY(!held->hasAnswered());  // the key is done before the service answers
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(list.markedRow(), 1);
        // Escape must come while the lookup is under way, so the test first waits until the
        // service has the request.
        QVERIFY(
            testsupport::waitUntil([&] { return serviceRequestsFor("held") == asked + 1; }, 10000));
        QTest::keyClick(&list, Qt::Key_Escape);
        QCOMPARE(list.markedRow(), -1);
        // The answer comes after the stop, and is dropped: nothing plays in
        // the while it is given to reach the window.
        held->release();
        QVERIFY(testsupport::waitUntil([&] { return held->hasAnswered(); }, 10000));
        // Either sign would do: a marked row, or a media player that is not stopped. The player
        // may not exist yet, as nothing has been played here, hence the null check.
        auto playsAny = [&] {
            return list.markedRow() != -1 ||
                   (player->player() != nullptr &&
                    player->player()->playbackState() != QMediaPlayer::StoppedState);
        };
        // A wait that is meant to run out: when all is well it takes the full 1500 ms.
        QVERIFY(!testsupport::waitUntil(playsAny, 1500));

        // A later Space wins over an earlier one still waiting.
        held = holdNextAnswer();
        // Row 2 gets the held id and row 3 keeps its own, so the first lookup hangs while the
        // second is answered at once.
        plantId(2, "held");
        list.selectRow(2);
        QTest::keyClick(&list, Qt::Key_Space);
        list.selectRow(3);
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(list.markedRow(), 3);
        QVERIFY(testsupport::waitUntil(
            [&] {
                return player->player() != nullptr &&
                       player->player()->source().toString() == text(audioOf(3));
            },
            10000));
        // Shows that the lookup for row 2 did go out, so there is an overtaken answer to release.
        QVERIFY(
            testsupport::waitUntil([&] { return serviceRequestsFor("held") == asked + 2; }, 10000));
        held->release();
        QVERIFY(testsupport::waitUntil([&] { return held->hasAnswered(); }, 10000));
        // No null check is needed here, because the wait above ended with the media player in
        // place.
        auto anotherWins = [&] {
            return list.markedRow() != 3 ||
                   player->player()->source().toString() != text(audioOf(3));
        };
        QVERIFY(!testsupport::waitUntil(anotherWins, 1500));
        QCOMPARE(list.markedRow(), 3);
        QCOMPARE(player->player()->source().toString(), text(audioOf(3)));
        QTest::keyClick(&list, Qt::Key_Escape);
    }

    // The player pages asked for since the request numbered from.
    std::vector<testsupport::RecordedRequest> playerRequestsSince(size_t from) {
        // from is an index into the whole request log, taken before the action, so earlier
        // previews are left out.
        std::vector<testsupport::RecordedRequest> found;
        const auto requests = server_->requests();
        for (size_t i = from; i < requests.size(); ++i)
            if (requests[i].path == "/cmp4/play.swf") found.push_back(requests[i]);
        return found;
    }
    size_t listingRequestCount() {
        size_t n = 0;
        // Searching backwards from position 0 finds only a match at the very start, so this counts
        // the paths that begin with "/home/".
        for (const auto& request : server_->requests()) n += request.path.rfind("/home/", 0) == 0;
        return n;
    }

    void anAnswerWithQueryCharactersReachesThePlayerAsOneValue() {
        fillAndSelect(1);
        // Taken before the preview is opened, so that its request for the player page lies behind
        // this index.
        const size_t from = server_->requests().size();
        plantId(1, "special");
        window_->songMenuItems[2]->trigger();
        // The player page is asked for with the whole answer as its src value.
        QTRY_VERIFY_WITH_TIMEOUT(!playerRequestsSince(from).empty(), 15000);
        for (const auto& request : playerRequestsSince(from)) {
            if (request.path != "/cmp4/play.swf") continue;
            httplib::Params params;
            // The query is parsed from the raw target, as it came over the wire, so the escaping
            // itself is put to the test.
            httplib::detail::parse_query_text(request.target.substr(request.target.find('?') + 1),
                                              params);
            QCOMPARE(params.count("src"), size_t(1));
            QCOMPARE(QString::fromStdString(params.find("src")->second),
                     QString("http://h/a b.wav?x=1&y=2"));
            QCOMPARE(QString::fromStdString(params.find("skin")->second), QString("skins.csf"));
            // An "&" passed on unescaped would have cut the address short and made y=2 a third
            // parameter. With src and skin alone the count is two.
            QCOMPARE(params.size(), size_t(2));
        }
    }

    void aFailedServiceRequestStillShowsThePreview() {
        fillAndSelect(1);
        // The address lookup goes to the host named here at the time of the click, so the variable
        // is changed for this one action only.
        qputenv("QUORVEL_DOWNLOAD_SERVICE_HOST", "127.0.0.1:1");
        window_->songMenuItems[2]->trigger();
        // The lookup has ended when trigger returns, so the working host is set again at once,
        // before a check can leave the function.
        qputenv("QUORVEL_DOWNLOAD_SERVICE_HOST", QByteArray::fromStdString(server_->host()));
        QVERIFY(window_->previewWindow->isVisible());
        // A failed lookup counts as an empty audio address; the player page is shown with that.
        QCOMPARE(window_->previewWindow->address(), listing::playerAddress(""));
    }

    void theLinkButtonsOpenTheirAddresses() {
        QTest::mouseClick(window_->moreSoftwareButton, Qt::LeftButton);
        QTest::mouseClick(window_->supportAuthorButton, Qt::LeftButton);
        QTest::mouseClick(window_->latestVersionButton, Qt::LeftButton);
        // Clicked a second time on purpose: each click opens the address again, so it stands twice
        // in the expected list.
        QTest::mouseClick(window_->latestVersionButton, Qt::LeftButton);
        QCOMPARE(opened_, (std::vector<Text>{listing::setting(Setting::moreSoftwareAddress),
                                             listing::setting(Setting::supportAuthorAddress),
                                             listing::setting(Setting::latestVersionAddress),
                                             listing::setting(Setting::latestVersionAddress)}));
    }

    void aRightClickDownloadsTheSongIntoTheDownloadFolder() {
        // Takes the place of the recorders from init, so the downloader is really started; cleanup
        // needs nothing special for this.
        shell::desktop() = realDesktop_;
        fillAndSelect(4);
        const fs::path target = platform::downloadDir() / "Let It Go 冰雪奇缘.wav";
        fs::remove(target);
        // Runs while the menu is open and picks the first item by keyboard, which also closes the
        // menu and lets sendEvent return.
        QTimer::singleShot(100, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menu->setActiveAction(menu->actions()[0]);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        exui::ListView& list = *window_->songListView;
        const QRect fourth = list.visualItemRect(list.topLevelItem(3));
        QContextMenuEvent event(QContextMenuEvent::Mouse, fourth.center(),
                                list.viewport()->mapToGlobal(fourth.center()));
        QCoreApplication::sendEvent(list.viewport(), &event);
        const std::string expected = demo::songAudio(song(4).id);
        // The file may exist before it is complete, so its size has to match too. The content is
        // compared only afterwards.
        QVERIFY(testsupport::waitUntil(
            [&] { return fs::exists(target) && fs::file_size(target) == expected.size(); }, 20000));
        // The downloader is a process of its own and may stay after the file is done, so it is
        // ended before the file is read and removed.
        killProcessesOf(listing::downloaderPath());
        std::ifstream in(target, std::ios::binary);
        QVERIFY(std::string(std::istreambuf_iterator<char>(in), {}) == expected);
        fs::remove(target);
    }
};

int main(int argc, char** argv) {
    // Must stay above QApplication, as the web engine is prepared before the application object is
    // made.
    shell::prepareWebEngine();
    QApplication app(argc, argv);
    SongMenuTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "song_menu_test.moc"
