/*
 * Keeps a list of one folder's ringtones in step with the disk and acts on the selected row. A
 * watcher signal starts a short timer, the timer asks for a scan on another thread, and the
 * finished scan is posted back to takeScan(), which applies it, restores the selection and renews
 * the watches. Durations come by the same road to takeDurations(). Rows are changed and widgets
 * touched on the UI thread; the two atomic flags keep each kind of result to one waiting call. Row
 * numbers hold only until the next applied scan, so what must outlast one is kept as a path.
 */
#include "browser/ringtones/window/ringtones_window.h"

#include "browser/listing/window/main_window.h"
#include "browser/ringtone_maker/window/maker_window.h"
#include "browser/ringtone_maker/window/song_files.h"
#include "browser/ringtones/window/ringtone_list_view.h"
#include "browser/sending/send_window.h"
#include "browser/shared/modules.h"
#include "exui/placement.h"
#include "exui/qtext.h"
#include "exui/ui_handover.h"
#include "platform/files.h"
#include "platform/places.h"

#include <QAudioDevice>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMediaDevices>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QTimer>

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

// Qt's view and header calls take a column as a plain int.
int columnIndex(Column column) { return static_cast<int>(column); }

}  // namespace

// --- the window ---

RingtonesWindow::RingtonesWindow(QWidget* owner, fs::path folder)
    : exui::SkinWindow(owner),
      watcher_(new QFileSystemWatcher(this)),
      rescanSoon_(new QTimer(this)),
      player_(nullptr) {
    setObjectName(exui::qstr("我的铃声窗口"_gbk));
    setTitle("我的铃声"_gbk);
    setSkinCaption("我的铃声"_gbk);
    // The controls are placed by fixed coordinates, so the size is fixed as well: the list's 8 +
    // 704 and the last button's 600 + 112 both end at 712, leaving the 8 pixels of the left margin
    // on the right.
    setFixedSize(720, 444);
    closesOnEscape = true;

    playButton = new exui::Button(this, "按钮_播放"_gbk, {8, 34, 80, 26}, "播放"_gbk);
    openFolderButton =
        new exui::Button(this, "按钮_打开文件夹"_gbk, {96, 34, 100, 26}, "打开文件夹"_gbk);
    showFileButton =
        new exui::Button(this, "按钮_显示文件"_gbk, {204, 34, 150, 26}, "在文件管理器中显示"_gbk);
    renameButton = new exui::Button(this, "按钮_重命名"_gbk, {362, 34, 100, 26}, "重命名 (F2)"_gbk);
    trashButton =
        new exui::Button(this, "按钮_删除"_gbk, {470, 34, 122, 26}, "移到回收站 (Del)"_gbk);
    makeButton =
        new exui::Button(this, "按钮_制作手机铃声"_gbk, {600, 34, 112, 26}, "制作手机铃声…"_gbk);

    // Worked out before the call below, which moves folder away; read from folder among the
    // arguments, it could come from an emptied path.
    const fs::path made = folder / platform::systemName(ringtoneFolderName());
    folder_ = std::make_unique<ringtones::RingtoneFolder>(
        std::move(folder),
        [this, post = exui::UiHandover::of(this)->poster()] {
            // From the reader's thread: one call a time is waiting on the UI thread.
            if (!durationsPosted_.exchange(true)) post([this] { takeDurations(); });
        },
        // On the reader's thread, which loads the maker's module for the first file.
        [](const fs::path& file) {
            // Without the module each file gets an empty probe, so the reading goes through to its
            // end; takeDurations() then shows why the load failed.
            const auto& module = makerModule();
            return module ? (*module)->probeAudioFile(file) : maker::AudioProbe{};
        },
        made,
        [this, post = exui::UiHandover::of(this)->poster()] {
            // From the scanner's thread, as the durations are.
            if (!scanPosted_.exchange(true)) post([this] { takeScan(); });
        });
    // Built on the folder's rows, so the folder must exist first.
    table_ = std::make_unique<RingtoneTable>(*folder_);
    // The durations are read in the list's order, the rows shown first.
    folder_->setReadOrder([this] {
        // Turns the order on screen into folder row numbers: when the list is sorted newest first
        // and folder row 5 is the newest, the order begins with 5.
        std::vector<size_t> order;
        order.reserve(static_cast<size_t>(table_->rowCount()));
        for (int row = 0; row < table_->rowCount(); ++row)
            order.push_back(table_->folderRow(table_->index(row, 0)));
        return order;
    });
    // The result can be dropped: rename() puts the reason for a refusal in the note line itself.
    table_->rows().onRename = [this](size_t row, const QString& name) { (void)rename(row, name); };

    // The list is declared as a QTreeView, but other methods cast it back to RingtoneListView to
    // reach editing() and placeholder. Whatever is put here must stay of that type.
    auto* view = new RingtoneListView(this);
    list = view;
    exui::place(list, "列表_铃声"_gbk, {8, 68, 704, 304});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only the edit key, or an explicit call, opens the name editor. A double click is thus left
    // free to play the row.
    list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    list->setItemDelegateForColumn(columnIndex(Column::name), new NameDelegate(list));
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    list->setDefaultDropAction(Qt::CopyAction);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setModel(table_.get());
    // Sorting is turned on before the indicator is set: from then on a change of the indicator
    // sorts the model, so the list starts with the newest on top.
    list->setSortingEnabled(true);
    list->header()->setSortIndicator(columnIndex(Column::date), Qt::DescendingOrder);
    // The widths below add up to 600 of the list's 704 pixels; the rest is left for the frame and
    // a scroll bar instead of widening the last column.
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(columnIndex(Column::name), 240);
    list->setColumnWidth(columnIndex(Column::duration), 100);
    list->setColumnWidth(columnIndex(Column::size), 74);
    list->setColumnWidth(columnIndex(Column::date), 126);
    list->setColumnWidth(columnIndex(Column::source), 60);
    list->installEventFilter(this);

    position = new QSlider(Qt::Horizontal, this);
    exui::place(position, "滑块_播放位置"_gbk, {8, 380, 590, 22});
    position->setAccessibleName(exui::qstr("播放位置"_gbk));
    position->setEnabled(false);
    positionLabel =
        new exui::Label(this, "标签_播放位置"_gbk, {606, 380, 106, 22}, "00:00 / 00:00");
    positionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    noteLabel = new exui::Label(this, "标签_说明"_gbk, {8, 406, 464, 32}, {});
    // A song of the user's own, chosen or dropped here, opens the maker.
    addSongsButton =
        new exui::Button(this, "按钮_添加歌曲"_gbk, {480, 409, 112, 26}, "添加歌曲…"_gbk);
    connect(addSongsButton, &QPushButton::clicked, this, [this] { addSongs(); });
    acceptSongDrops(*this, [this](const QString& lines) {
        showSongRefusal(*this, exui::qstr("我的铃声"_gbk), exui::qstr("没有添加这些："_gbk), lines);
    });
    // Every row's duration, a song added or dropped, a ringtone made: all
    // want the maker's module, which is loaded now, off the UI thread.
    loadMakerSoon(*this);
    sendButton =
        new exui::Button(this, "按钮_发送到手机"_gbk, {600, 409, 112, 26}, "发送到手机…"_gbk);
    noteLabel->setWrapping(true);

    player_ = new RingtonePlayer(position, positionLabel, this);
    player_->onStateChanged = [this] { updateControls(); };
    // A ringtone that runs out or fails goes through the same stop() as a click on the button, so
    // the playing path is cleared and its row refreshed in every case.
    player_->onEnded = [this] { stop(); };
    player_->onError = [this] {
        stop();
        showNote(exui::qstr("无法播放此文件。"_gbk), true);
    };

    // The row actions: each a button and an item of the row's menu, in this order.
    rowActions_ = {
        {playButton, {}, [this] { togglePlayback(); }, false, {}},
        {showFileButton, {}, [this] { showSelectedFile(); }, false, {}},
        {renameButton, "重命名"_gbk, [this] { editSelectedName(); }, false, {}},
        {trashButton, "移到回收站"_gbk, [this] { (void)trashSelected(); }, false, {}},
        {makeButton,
         {},
         [this] { makePhoneRingtoneOfSelected(); },
         true,
         [this] { return static_cast<bool>(onMakePhoneRingtone); }},
        {sendButton, {}, [this] { sendSelectedToPhone(); }, false, {}},
    };
    // connect() keeps its own copy of run, so a later change to an entry of rowActions_ would not
    // reach its button.
    for (const RowAction& action : rowActions_)
        connect(action.button, &QPushButton::clicked, this, action.run);
    // Needs no selected row, so it is connected apart from the row actions.
    connect(openFolderButton, &QPushButton::clicked, this, [this] { openFolder(); });
    // Reached by the mouse. Plain Return and Enter pressed in the list are taken by eventFilter()
    // before the view can turn them into this signal.
    connect(list, &QAbstractItemView::activated, this, [this] { playSelected(); });
    // The point comes in the viewport's coordinates, not the list's: mapped through the list, the
    // menu would open too high by the height of the header.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { showRowMenu(list->viewport()->mapToGlobal(at)); });
    // Must come after setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        noteSelectedRow();
        updateControls();
    });
    connect(list->itemDelegateForColumn(columnIndex(Column::name)),
            &QAbstractItemDelegate::closeEditor, this, [this] {
                // The editor is still closing while this signal is handled. The zero timer lets it
                // finish, since takeScan() would otherwise find editing() true and put the scan
                // off again.
                if (std::exchange(rescanAfterEdit_, false))
                    QTimer::singleShot(0, this, [this] { takeScan(); });
            });

    // A change of the folder is read once the changes of the moment are over.
    rescanSoon_->setSingleShot(true);
    // Starting a running timer begins its 50 ms anew: folder changes at 0, 30 and 60 ms give one
    // scan, at 110 ms.
    rescanSoon_->setInterval(50);
    connect(rescanSoon_, &QTimer::timeout, this, [this] { rescan(); });
    // A hidden window is read again when it is shown.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (isVisible()) rescanSoon_->start();
    });
    // A file written in place: read again soon, however long the writing goes on.
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        // Not restarted while it runs: a file written every 20 ms would put a restarted timer off
        // for as long as the writing lasts, while this one fires 50 ms after the first write.
        if (isVisible() && !rescanSoon_->isActive()) rescanSoon_->start();
    });
    // Closing the window hides it, and what plays stops.
    onCloseRequest = [this] {
        stop();
        return true;
    };
    // Set before the first scan, so that the empty list says it is reading and not that there are
    // no ringtones.
    view->placeholder = exui::qstr("正在读取铃声下载目录…"_gbk);
    // Only asks for the scan: the constructor returns with the rows still to come, and the watches
    // are set when results arrive.
    rescan();
}

// The order matters. The player stops while the controls its callbacks update still exist. The
// list is a child widget, deleted by the base class after table_ is gone, so it lets go of the
// model here.
RingtonesWindow::~RingtonesWindow() {
    player_->stop();
    list->setModel(nullptr);
    // The reader stops before the window's members go.
    folder_.reset();
}

QMediaPlayer& RingtonesWindow::player() const { return player_->media(); }

QString RingtonesWindow::placeholder() const {
    return static_cast<const RingtoneListView*>(list)->placeholder;
}

// Gives an index into folder_->rows(), not the position on screen, which depends on the sorting.
// It goes stale when a scan is applied; keep the row's path to find it again.
std::optional<size_t> RingtonesWindow::selectedRow() const {
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return table_->folderRow(rows.first());
}

// When the folder has no row of this path the selection stays as it was and the result is false,
// which takeScan() uses to try another path.
bool RingtonesWindow::selectPath(const fs::path& path) {
    const std::optional<size_t> row = folder_->find(path);
    if (!row) return false;
    const QModelIndex index = table_->indexOfFolderRow(*row, columnIndex(Column::name));
    // Makes the row current as well as selected, so that the arrow keys go on from it.
    list->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollTo(index);
    return true;
}

void RingtonesWindow::rescan() { folder_->scanLater(); }

void RingtonesWindow::takeScan() {
    if (static_cast<RingtoneListView*>(list)->editing()) {
        // The name being typed stays; the scan is taken in once it is done.
        rescanAfterEdit_ = true;
        // scanPosted_ stays true here, so scans that end during the edit post nothing more; the
        // call made when the editor closes takes their place.
        return;
    }
    // Lowered before the scan is taken: one that ends while this runs then posts a new call.
    // Lowered at the end, it could wipe out that notice.
    scanPosted_ = false;
    const std::optional<size_t> selected = selectedRow();
    fs::path keep;
    std::string downloadTarget;
    if (selected) {
        const Row& row = folder_->rows()[*selected];
        keep = row.path;
        // A row that is not a ringtone carries in its name the file it will become: with the name
        // a.mp3, the selection goes on to a.mp3 in the folder once the row's own path is gone.
        if (row.kind != RowKind::ringtone) downloadTarget = row.name;
    }
    const int scrolled = list->verticalScrollBar()->value();
    // Wraps the table's observer to learn whether the whole list was reset, which sends the view
    // back to the top; only then is the scroll position put back. The capture copies the old
    // callback first, or the wrapper would call itself. It refers to a local, so the observer must
    // not be kept beyond this call.
    ringtones::RowObserver observer = table_->observer();
    bool reset = false;
    observer.before = [before = observer.before, &reset](const ringtones::RowChange& change) {
        reset = reset || change.kind == ringtones::RowChange::Kind::all;
        before(change);
    };
    // On false the method ends here, and the selection, the placeholder and the watches stay as
    // they are.
    if (!folder_->applyScan(observer)) return;
    if (reset) list->verticalScrollBar()->setValue(scrolled);
    // The path asked for wins over the row selected before. If it is not in the list yet it is
    // kept for the next scan, and the old selection is restored meanwhile.
    if (!selectAfterScan_.empty() && selectPath(selectAfterScan_)) {
        selectAfterScan_.clear();
    } else if (const std::optional<size_t> now = selectedRow();
               !keep.empty() && (!now || folder_->rows()[*now].path != keep)) {
        // A row that changed came back; a download that has finished is the
        // file it became.
        if (!selectPath(keep) && !downloadTarget.empty())
            (void)selectPath(folder_->folder() / downloadTarget);
    }

    auto* view = static_cast<RingtoneListView*>(list);
    if (!folder_->exists())
        view->placeholder =
            exui::qstr("铃声下载目录不存在或无法打开。下载一首铃声时会重新建立它。"_gbk);
    else
        view->placeholder = exui::qstr(
            "还没有铃声：在铃声列表中右击一首，选择“下载此铃声【１】”即可下载到这里。"_gbk);
    // Setting the placeholder is a plain assignment and paints nothing by itself.
    list->viewport()->update();
    // Renewed after each applied scan, as the recent files may be others now, and
    // QFileSystemWatcher drops a path that was removed or replaced.
    watchFolder();
    noteSelectedRow();
    updateControls();
}

void RingtonesWindow::takeDurations() {
    // Lowered first, as in takeScan(): durations read from now on post a call of their own.
    durationsPosted_ = false;
    // Sorted by duration, the list moves the rows read to their places.
    table_->rowsChanged(folder_->takeDurations());
    // The probe just read may change what there is to say of the selected row.
    noteSelectedRow();
    // A ringtone read as cut off is watched, in case it is still written.
    watchFolder();
    // The durations were read, so the module's load has been tried.
    if (const auto& module = makerModule(); !module)
        showNote(QString::fromStdString(module.message()), true);
}

void RingtonesWindow::showNote(const QString& note, bool problem) {
    // An empty style sheet brings the normal text colour back after a problem.
    noteLabel->setStyleSheet(problem ? QStringLiteral("color: #b3261e;") : QString());
    noteLabel->setText(note);
}

// One line for three possible notes, the most particular first: the selected row's own, then a
// folder that cannot be written, then an incomplete list. With none of them the line is cleared,
// which also removes a message left by an earlier action.
void RingtonesWindow::noteSelectedRow() {
    QString note;
    const std::optional<size_t> row = selectedRow();
    if (row) note = exui::qstr(ringtones::rowNote(folder_->rows()[*row]));
    if (note.isEmpty() && folder_->exists() && !folder_->writable())
        note = exui::qstr("此文件夹不可写：铃声不能在这里重命名或删除。"_gbk);
    if (note.isEmpty() && !folder_->complete())
        note = exui::qstr("读取铃声下载目录时出错，列表可能不完整。"_gbk);
    showNote(note, !note.isEmpty());
}

void RingtonesWindow::playSelected() {
    const std::optional<size_t> selected = selectedRow();
    if (!selected) return;
    const Row& row = folder_->rows()[*selected];
    if (!row.playable()) {
        QString note = exui::qstr(ringtones::rowNote(row));
        if (note.isEmpty()) note = exui::qstr("此行不是可以播放的铃声。"_gbk);
        showNote(note, true);
        return;
    }
    // Asked before anything is marked as playing, so that without a sound device no row shows as
    // playing.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        showNote(exui::qstr("没有可以放音的设备"_gbk), true);
        return;
    }
    // Set before play(), so that a callback that leads to stop() finds the path it has to clear. A
    // row whose duration has not been read yet plays with 0.
    table_->rows().playing = row.path;
    player_->play(row.path, row.probe ? row.probe->durationMs : 0);
    table_->rowsChanged({*selected});
    updateControls();
}

// The row is looked up before the path is cleared, since the path alone tells which one was
// playing. If the file has left the folder no row is refreshed, but the path is cleared all the
// same.
void RingtonesWindow::stop() {
    player_->stop();
    if (const std::optional<size_t> row = folder_->find(table_->rows().playing))
        table_->rowsChanged({*row});
    table_->rows().playing.clear();
    updateControls();
}

// Goes by the player, not by the selection: with one ringtone playing and another selected, the
// first call stops the one and the second call starts the other.
void RingtonesWindow::togglePlayback() {
    if (player_->playing())
        stop();
    else
        playSelected();
}

bool RingtonesWindow::eventFilter(QObject* watched, QEvent* event) {
    // Sees the list's keys before the view does. While a name is being typed they pass through, or
    // Space and Delete would play and trash instead of editing.
    if (watched == list && event->type() == QEvent::KeyPress &&
        !static_cast<RingtoneListView*>(list)->editing()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The Enter of the number pad arrives with KeypadModifier, so that one is let in. With
        // Ctrl, Shift or Alt the key goes on to the view.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
                case Qt::Key_Space:
                    togglePlayback();
                    return true;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    playSelected();
                    return true;
                case Qt::Key_Delete:
                    (void)trashSelected();
                    return true;
                default:
                    break;
            }
        }
    }
    return exui::SkinWindow::eventFilter(watched, event);
}

namespace {

// What a screen reader says of the window beside its captions, and its
// place: centred over the main window.
void describeAndPlace(RingtonesWindow& ringtones, const MainWindow& over) {
    ringtones.list->setAccessibleName(exui::qstr("我的铃声列表"_gbk));
    exui::placeWindow(ringtones, &over);
}

}  // namespace

void openRingtonesWindow(MainWindow& window) {
    if (window.ringtonesWindow == nullptr) {
        // Made once and owned by the main window. Closing only hides it, so later calls find it
        // here with its selection and sorting.
        window.ringtonesWindow = new RingtonesWindow(&window, platform::downloadDir());
        window.ringtonesWindow->onMakePhoneRingtone = [&window](const fs::path& song) {
            // The file's own name, as the file system holds it.
            openMakerWindow(song, song.stem().native(), window.ringtonesWindow);
        };
        describeAndPlace(*window.ringtonesWindow, window);
    } else {
        // Watcher signals are ignored while the window is hidden, so the list may be out of date.
        // A new window needs no such call, as its constructor asks for a scan.
        window.ringtonesWindow->rescan();
    }
    window.ringtonesWindow->show();
    // show() does nothing for a window that is already open behind others; these two bring it
    // forward.
    window.ringtonesWindow->raise();
    window.ringtonesWindow->activateWindow();
    // The playing and trashing keys are caught on the list, so it must have the focus for them to
    // work at once.
    window.ringtonesWindow->list->setFocus(Qt::OtherFocusReason);
}

void connectRingtonesWindow(MainWindow& window) {
    QObject::connect(window.ringtonesButton, &QPushButton::clicked, &window,
                     [&window] { openRingtonesWindow(window); });
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &window);
    QObject::connect(shortcut, &QShortcut::activated, &window,
                     [&window] { openRingtonesWindow(window); });
}

}  // namespace shell
