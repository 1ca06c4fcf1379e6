/*
 * Runs the window of downloaded ringtones: it lists the folder, plays one file at a time and
 * renames, trashes, shows or sends the selected one. The folder is scanned and the files are
 * probed on other threads; their callbacks post at most one waiting call each to the UI thread,
 * where takeScan() and takeDurations() put the results into the rows. Changes made here or seen by
 * the watcher lead to a new scan, which brings the rows up to date. Row numbers hold only until
 * the rows next change, so what must outlast a change is kept as a path.
 */
#include "browser/shell/ringtones_window.h"

#include "browser/shell/desktop.h"
#include "browser/shell/main_window.h"
#include "browser/shell/maker_window.h"
#include "browser/shell/modules.h"
#include "browser/shell/send_window.h"
#include "browser/shell/song_files.h"
#include "exui/qtext.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/trash.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;
using ringtones::Column;
using ringtones::Row;
using ringtones::RowKind;

Column columnOf(const QModelIndex& index) { return static_cast<Column>(index.column()); }
int columnIndex(Column column) { return static_cast<int>(column); }

QString systemString(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

QString pathString(const fs::path& path) { return systemString(path.native()); }

QString clock(qint64 ms) {
    // Whole seconds, rounded down, and a negative time counts as 0: 125,900 ms is 125 seconds,
    // shown as 02:05. There is no hour field, so 3,661,000 ms is 61:01.
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The list, which tells what to do while the folder holds no ringtone.
class RingtoneListView final : public QTreeView {
public:
    using QTreeView::QTreeView;
    QString placeholder;
    [[nodiscard]] bool editing() const { return state() == EditingState; }

protected:
    // Draws the normal list first and the text over it, only while the model has no rows. Setting
    // placeholder repaints nothing by itself, so a change of it needs an update of the viewport.
    void paintEvent(QPaintEvent* event) override {
        QTreeView::paintEvent(event);
        if (placeholder.isEmpty() || (model() != nullptr && model()->rowCount() > 0)) return;
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(12, 0, -12, 0),
                         Qt::AlignCenter | Qt::TextWordWrap, placeholder);
    }
};

// A slider whose groove, clicked, puts the handle where it was clicked
// rather than a page further.
class SeekingSliderStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// The name's editor starts with the part before the extension selected, so
// that typing keeps the extension.
class NameDelegate final : public QStyledItemDelegate {
    static constexpr const char* kFilled = "quorvelFilled";

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // Once: a change of the row while the name is typed (its duration
        // read) would put the old name back over what was typed.
        if (editor->property(kFilled).toBool()) return;
        // Set on the editor itself, so the next edit, with a new editor, is filled afresh.
        editor->setProperty(kFilled, true);
        QStyledItemDelegate::setEditorData(editor, index);
        // After the view's own selectAll, which follows this call.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // Posted with the line as its context, so the call is dropped if the editor has gone
            // by then.
            QTimer::singleShot(0, line, [line] {
                const QString name = line->text();
                const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                // For song.mp3 the last dot is at 4 and song is selected; a.b.mp3 selects a.b. A
                // name without a dot, or with its only dot in front as in .mp3, is selected whole.
                line->setSelection(0, static_cast<int>(dot > 0 ? dot : name.size()));
            });
        }
    }
};

}  // namespace

// --- the table ---

int RingtoneTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(folder_.rows().size());
}

int RingtoneTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ringtones::kColumnCount;
}

QVariant RingtoneTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= folder_.rows().size()) return {};
    const Row& row = folder_.rows()[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (columnOf(index)) {
                case Column::name:
                    return systemString(row.name);
                case Column::duration:
                    return exui::qstr(ringtones::durationCell(row));
                case Column::size:
                    return exui::qstr(ringtones::sizeCell(row));
                case Column::date:
                    return exui::qstr(ringtones::dateCell(row));
                case Column::source:
                    return exui::qstr(ringtones::sourceCell(row));
            }
            return {};
        case Qt::ToolTipRole: {
            const platform::Text note = ringtones::rowNote(row);
            return note.empty() ? QVariant() : QVariant(exui::qstr(note));
        }
        case Qt::ForegroundRole:
            if (!row.playable()) return QColor(0x80, 0x80, 0x80);
            return {};
        case Qt::DecorationRole:
            // The playing row is known by its path, so the icon stays with the file when rows are
            // sorted or inserted.
            if (columnOf(index) == Column::name && !playing.empty() && row.path == playing)
                return QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
            return {};
        case Qt::TextAlignmentRole:
            if (columnOf(index) == Column::size)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

QVariant RingtoneTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= ringtones::kColumnCount) return {};
    switch (static_cast<Column>(section)) {
        case Column::name:
            return exui::qstr(" 名称"_gbk);
        case Column::duration:
            return exui::qstr(" 时长"_gbk);
        case Column::size:
            return exui::qstr(" 大小"_gbk);
        case Column::date:
            return exui::qstr(" 获取日期"_gbk);
        case Column::source:
            return exui::qstr(" 来源"_gbk);
    }
    return {};
}

Qt::ItemFlags RingtoneTable::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // What may be edited or dragged is decided here, from the row's kind and rights;
    // editSelectedName() and the list's edit key both depend on it.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const Row& row = folder_.rows()[static_cast<size_t>(index.row())];
    if (row.kind != RowKind::ringtone) return flags;
    // A name that is not UTF-8 cannot be handed on as a file name, but the
    // rename gives it one that can.
    if (row.nameIsUtf8) flags |= Qt::ItemIsDragEnabled;
    if (columnOf(index) == Column::name && row.writable) flags |= Qt::ItemIsEditable;
    return flags;
}

bool RingtoneTable::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || columnOf(index) != Column::name || !onRename) return false;
    // Leads to RingtonesWindow::rename(). The cell shows the new name only once the scan started
    // there has been taken in.
    onRename(static_cast<size_t>(index.row()), value.toString());
    return true;
}

QStringList RingtoneTable::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* RingtoneTable::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        if (columnOf(index) != Column::name || !(flags(index) & Qt::ItemIsDragEnabled)) continue;
        urls.push_back(
            QUrl::fromLocalFile(pathString(folder_.rows()[static_cast<size_t>(index.row())].path)));
    }
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void RingtoneTable::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ringtones::kColumnCount) return;
    change([&] { folder_.sortBy(static_cast<Column>(column), order == Qt::AscendingOrder); });
}

// changing may reorder or replace rows freely. A reset makes the list drop its selection, so a
// caller that wants it kept must note its path first, as takeDurations() does.
void RingtoneTable::change(const std::function<void()>& changing) {
    beginResetModel();
    changing();
    endResetModel();
}

ringtones::RowObserver RingtoneTable::observer() {
    using Kind = ringtones::RowChange::Kind;
    // Announces the change before the folder makes it; takeScan() wraps this function to learn of
    // resets. Removing 1 row at 5 gives first 5 and last 5, as Qt counts the last row in.
    return {[this](const ringtones::RowChange& change) {
                const int first = static_cast<int>(change.first);
                const int last = static_cast<int>(change.first + change.count) - 1;
                switch (change.kind) {
                    case Kind::removed:
                        beginRemoveRows({}, first, last);
                        break;
                    case Kind::inserted:
                        beginInsertRows({}, first, last);
                        break;
                    case Kind::all:
                        beginResetModel();
                        break;
                }
            },
            [this](const ringtones::RowChange& change) {
                switch (change.kind) {
                    case Kind::removed:
                        endRemoveRows();
                        break;
                    case Kind::inserted:
                        endInsertRows();
                        break;
                    case Kind::all:
                        endResetModel();
                        break;
                }
            }};
}

void RingtoneTable::rowsChanged(const std::vector<size_t>& rows) {
    if (rows.empty()) return;
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    emit dataChanged(index(static_cast<int>(*low), 0),
                     index(static_cast<int>(*high), ringtones::kColumnCount - 1));
}

// --- the window ---

RingtonesWindow::RingtonesWindow(QWidget* owner, fs::path folder)
    : exui::SkinWindow(owner),
      watcher_(new QFileSystemWatcher(this)),
      rescanSoon_(new QTimer(this)),
      player_(new QMediaPlayer(this)),
      audio_(new QAudioOutput(this)) {
    setObjectName(exui::qstr("我的铃声窗口"_gbk));
    setTitle("我的铃声"_gbk);
    setSkinCaption("我的铃声"_gbk);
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

    // Built before folder is moved into the RingtoneFolder below.
    const fs::path made = folder / platform::systemName(ringtoneFolderName());
    folder_ = std::make_unique<ringtones::RingtoneFolder>(
        std::move(folder),
        [this] {
            // From the reader's thread: one call a time is waiting on the UI thread.
            if (!durationsPosted_.exchange(true))
                QMetaObject::invokeMethod(
                    this, [this] { takeDurations(); }, Qt::QueuedConnection);
        },
        // On the reader's thread, which loads the maker's module for the first file.
        [](const fs::path& file) {
            const auto& module = makerModule();
            return module.calls ? module.calls->probeAudioFile(file) : maker::AudioProbe{};
        },
        made,
        [this] {
            // From the scanner's thread, as the durations are.
            if (!scanPosted_.exchange(true))
                QMetaObject::invokeMethod(
                    this, [this] { takeScan(); }, Qt::QueuedConnection);
        });
    table_ = std::make_unique<RingtoneTable>(*folder_);
    table_->onRename = [this](size_t row, const QString& name) { (void)rename(row, name); };

    auto* view = new RingtoneListView(this);
    list = view;
    exui::place(list, "列表_铃声"_gbk, {8, 68, 704, 304});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only the edit key opens the editor by itself, which leaves a double click free to play the
    // row.
    list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // The delegate is given the list as parent because setting it for a column takes no ownership.
    list->setItemDelegateForColumn(columnIndex(Column::name), new NameDelegate(list));
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    list->setDefaultDropAction(Qt::CopyAction);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Setting the model gives the list a new selection model, so the connection to
    // selectionModel() further down has to come after this.
    list->setModel(table_.get());
    list->setSortingEnabled(true);
    // Sorting is already on, so this also sorts the table, with the newest date first.
    list->header()->setSortIndicator(columnIndex(Column::date), Qt::DescendingOrder);
    list->header()->setStretchLastSection(false);
    // The widths add up to 600 of the list's 704 pixels, which leaves room for the scroll bar at
    // the side.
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
    // A click on the groove goes there; the keys stay with the list.
    auto* seeking = new SeekingSliderStyle;
    // setStyle() takes no ownership, so the slider is made the style's parent and deletes it.
    seeking->setParent(position);
    position->setStyle(seeking);
    position->setFocusPolicy(Qt::NoFocus);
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
    sendButton =
        new exui::Button(this, "按钮_发送到手机"_gbk, {600, 409, 112, 26}, "发送到手机…"_gbk);
    noteLabel->setWrapping(true);

    player_->setAudioOutput(audio_);
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        position->setRange(0, static_cast<int>(ms));
        // A length of zero does not replace the one that playSelected() took from the probe.
        if (ms > 0) duration_ = ms;
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!position->isSliderDown()) position->setValue(static_cast<int>(ms));
        positionLabel->setText(clock(ms) + QStringLiteral(" / ") + clock(duration_));
    });
    // Dragged, the sound follows the handle; let go or clicked, it is there.
    connect(position, &QSlider::sliderMoved, player_, [this](int ms) { player_->setPosition(ms); });
    connect(position, &QSlider::sliderReleased, player_,
            [this] { player_->setPosition(position->value()); });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { updateControls(); });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                // The end is handled as a stop, so the playing mark is cleared and the slider goes
                // back to the start.
                if (status == QMediaPlayer::EndOfMedia) stop();
            });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this] {
        stop();
        showNote(exui::qstr("无法播放此文件。"_gbk), true);
    });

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
    for (const RowAction& action : rowActions_)
        connect(action.button, &QPushButton::clicked, this, action.run);
    connect(openFolderButton, &QPushButton::clicked, this, [this] { openFolder(); });
    connect(list, &QAbstractItemView::activated, this, [this] { playSelected(); });
    connect(list, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { showRowMenu(list->viewport()->mapToGlobal(at)); });
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        noteSelectedRow();
        updateControls();
    });
    connect(list->itemDelegateForColumn(columnIndex(Column::name)),
            &QAbstractItemDelegate::closeEditor, this, [this] {
                // exchange() clears the mark, so a put-off scan is taken once. The zero timer lets
                // the editor finish closing first; takeScan() could otherwise still find the list
                // editing and put it off again.
                if (std::exchange(rescanAfterEdit_, false))
                    QTimer::singleShot(0, this, [this] { takeScan(); });
            });

    // A change of the folder is read once the changes of the moment are over.
    rescanSoon_->setSingleShot(true);
    // directoryChanged restarts the 50 ms: changes at 0, 30 and 60 ms give one scan at 110 ms.
    rescanSoon_->setInterval(50);
    connect(rescanSoon_, &QTimer::timeout, this, [this] { rescan(); });
    // A hidden window is read again when it is shown.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (isVisible()) rescanSoon_->start();
    });
    // A file written in place: read again soon, however long the writing goes on.
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        // A running timer is not restarted: writes every 20 ms give a scan after 50 ms instead of
        // holding it off until the writing ends.
        if (isVisible() && !rescanSoon_->isActive()) rescanSoon_->start();
    });
    // Closing the window hides it, and what plays stops.
    onCloseRequest = [this] {
        stop();
        return true;
    };
    view->placeholder = exui::qstr("正在读取铃声下载目录…"_gbk);
    rescan();
}

RingtonesWindow::~RingtonesWindow() {
    // Stopping can signal a state change, and updateControls() then reads folder_, so it comes
    // before folder_ is reset.
    player_->stop();
    // The list is a child widget and is deleted after the members, so it has to let go of table_
    // here.
    list->setModel(nullptr);
    // The reader stops before the window's members go.
    folder_.reset();
}

QString RingtonesWindow::placeholder() const {
    return static_cast<const RingtoneListView*>(list)->placeholder;
}

// Single selection of whole rows gives at most one. The number is an index into folder_->rows()
// and goes stale with the next change of the rows.
std::optional<size_t> RingtonesWindow::selectedRow() const {
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return static_cast<size_t>(rows.first().row());
}

// Selects by path, since row numbers shift with scans and sorting. When the path is not listed it
// returns false and leaves the selection alone, so callers can try another path.
bool RingtonesWindow::selectPath(const fs::path& path) {
    const std::optional<size_t> row = folder_->find(path);
    if (!row) return false;
    const QModelIndex index = table_->index(static_cast<int>(*row), columnIndex(Column::name));
    // The whole row has to be selected, as selectedRows() in selectedRow() counts only rows
    // selected in full.
    list->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollTo(index);
    return true;
}

// Only asks for a scan; the rows stay as they are until takeScan() applies its result on the UI
// thread.
void RingtonesWindow::rescan() { folder_->scanLater(); }

// Applies a finished scan and puts back what the user had: the selection, moved along with a
// renamed file, and the scroll position after a reset. Then it renews what depends on the rows,
// namely the placeholder, the watches, the note and the buttons.
void RingtonesWindow::takeScan() {
    if (static_cast<RingtoneListView*>(list)->editing()) {
        // The name being typed stays; the scan is taken in once it is done.
        rescanAfterEdit_ = true;
        // scanPosted_ stays true, so further scans post no calls meanwhile; the closing editor
        // starts the one that takes them in.
        return;
    }
    // Cleared before the result is read: a scan that ends from here on posts a call of its own and
    // is not lost.
    scanPosted_ = false;
    const std::optional<size_t> selected = selectedRow();
    fs::path keep;
    std::string downloadTarget;
    if (selected) {
        const Row& row = folder_->rows()[*selected];
        keep = row.path;
        // A download's row carries the name of the file it will become, which lies at another
        // path. The name is kept so that the selection can move to the finished file.
        if (row.kind != RowKind::ringtone) downloadTarget = row.name;
    }
    const int scrolled = list->verticalScrollBar()->value();
    ringtones::RowObserver observer = table_->observer();
    bool reset = false;
    // The wrapper holds its own copy of the table's function, since it replaces observer.before.
    // The reference to reset holds, as observer does not outlive this call.
    observer.before = [before = observer.before, &reset](const ringtones::RowChange& change) {
        reset = reset || change.kind == ringtones::RowChange::Kind::all;
        before(change);
    };
    if (!folder_->applyScan(observer)) return;
    // Steps of single rows leave the scroll position to the view; a reset loses it.
    if (reset) list->verticalScrollBar()->setValue(scrolled);
    // The path is forgotten only when a scan shows it, so a scan that began before the rename does
    // not use it up.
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
    list->viewport()->update();
    watchFolder();
    noteSelectedRow();
    updateControls();
}

// Works out from the current rows which folders and files to watch, and replaces the watcher's
// lists only when they differ, so it can be called after scans and durations alike.
void RingtonesWindow::watchFolder() {
    // The folder itself; while it is missing, the nearest folder above it,
    // so that its coming back is seen too. The folder of made ringtones
    // while it is there: its making shows in the folder above it.
    fs::path watched = folder_->folder();
    std::error_code error;
    // With /a/b/c wanted and only /a present, this ends at /a. The root is its own parent, which
    // ends the loop there.
    while (!watched.empty() && !fs::is_directory(watched, error) &&
           watched != watched.parent_path())
        watched = watched.parent_path();
    QStringList wanted;
    if (!watched.empty()) wanted << pathString(watched);
    if (watched == folder_->folder() && fs::is_directory(folder_->madeFolder(), error))
        wanted << pathString(folder_->madeFolder());
    const QStringList now = watcher_->directories();
    if (now != wanted) {
        if (!now.isEmpty()) (void)watcher_->removePaths(now);
        if (!wanted.isEmpty()) (void)watcher_->addPaths(wanted);
    }

    // A file written in place (copied in slowly, saved over) is no change
    // of its folder: the newest ringtones and those read as cut off are
    // watched themselves, a few at most.
    constexpr size_t kWatchedFiles = 64;
    constexpr int64_t kRecent = int64_t{600} * 1'000'000'000;  // ten minutes
    // Nanoseconds since the epoch on the system clock, as row.modified is compared with it: a file
    // counts as recent when it was modified later than ten minutes before now.
    const int64_t recent = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count() -
                           kRecent;
    std::vector<const Row*> candidates;
    for (const Row& row : folder_->rows())
        if (row.kind == RowKind::ringtone && row.nameIsUtf8 &&
            (row.modified > recent ||
             (row.probe && row.probe->kind == maker::AudioKind::truncated)))
            candidates.push_back(&row);
    if (candidates.size() > kWatchedFiles) {
        // Brings the 64 newest to the front without sorting the rest: of 100 candidates the 36
        // oldest are cut. Their order does not matter, as the paths are sorted below.
        std::nth_element(candidates.begin(), candidates.begin() + kWatchedFiles, candidates.end(),
                         [](const Row* a, const Row* b) { return a->modified > b->modified; });
        candidates.resize(kWatchedFiles);
    }
    QStringList files;
    for (const Row* row : candidates) files << pathString(row->path);
    // Both lists are sorted, so that the comparison sees the same files as equal in whatever order
    // they came.
    files.sort();
    QStringList watchedFiles = watcher_->files();
    watchedFiles.sort();
    if (files == watchedFiles) return;
    if (!watchedFiles.isEmpty()) (void)watcher_->removePaths(watchedFiles);
    if (!files.isEmpty()) (void)watcher_->addPaths(files);
}

void RingtonesWindow::takeDurations() {
    // Cleared first, so that durations read after this point post another call.
    durationsPosted_ = false;
    // With the list sorted by duration, new durations can move rows, so the table is reset and the
    // selection and scroll position are put back by hand. Otherwise only a change of contents is
    // announced, and both stay.
    if (folder_->sortColumn() == ringtones::Column::duration) {
        const std::optional<size_t> selected = selectedRow();
        const fs::path keep = selected ? folder_->rows()[*selected].path : fs::path();
        const int scrolled = list->verticalScrollBar()->value();
        table_->change([&] { (void)folder_->takeDurations(); });
        list->verticalScrollBar()->setValue(scrolled);
        if (!keep.empty()) (void)selectPath(keep);
    } else {
        table_->rowsChanged(folder_->takeDurations());
    }
    // Comes before the module's failure below, which would otherwise be overwritten by the row's
    // note.
    noteSelectedRow();
    // A ringtone read as cut off is watched, in case it is still written.
    watchFolder();
    // The durations were read, so the module's load has been tried.
    if (const auto& module = makerModule(); module.calls == nullptr)
        showNote(exui::qstr(module.failure), true);
}

void RingtonesWindow::showNote(const QString& note, bool problem) {
    noteLabel->setStyleSheet(problem ? QStringLiteral("color: #b3261e;") : QString());
    noteLabel->setText(note);
}

// The selected row's own note goes before the one about a folder that cannot be written. With
// neither, the label is emptied, which also clears an earlier message.
void RingtonesWindow::noteSelectedRow() {
    QString note;
    const std::optional<size_t> row = selectedRow();
    if (row) note = exui::qstr(ringtones::rowNote(folder_->rows()[*row]));
    if (note.isEmpty() && folder_->exists() && !folder_->writable())
        note = exui::qstr("此文件夹不可写：铃声不能在这里重命名或删除。"_gbk);
    showNote(note, !note.isEmpty());
}

// Decides which actions are open; showRowMenu() copies the buttons' state for its items. It must
// run after a change of selection, rows or playback.
void RingtonesWindow::updateControls() {
    const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
    playButton->setCaption(playing ? "停止"_gbk : "播放"_gbk);
    position->setEnabled(playing || player_->playbackState() == QMediaPlayer::PausedState);
    const std::optional<size_t> row = selectedRow();
    const bool ringtone = row && folder_->rows()[*row].kind == RowKind::ringtone;
    // While something plays this button stops it, so it stays enabled whatever row is selected.
    playButton->setEnabled(playing || (row && folder_->rows()[*row].playable()));
    showFileButton->setEnabled(row.has_value() && folder_->rows()[*row].nameIsUtf8);
    const bool writable = row && folder_->rows()[*row].writable;
    renameButton->setEnabled(ringtone && writable);
    trashButton->setEnabled(writable);
    makeButton->setEnabled(onMakePhoneRingtone && ringtone && folder_->rows()[*row].playable());
    sendButton->setEnabled(ringtone && folder_->rows()[*row].playable());
    openFolderButton->setEnabled(folder_->exists());
}

// Refusals, for a row that cannot be played or a missing audio device, are told in the note and
// leave what is playing alone.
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
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        showNote(exui::qstr("没有可以放音的设备"_gbk), true);
        return;
    }
    // One ringtone at a time: the one before stops.
    player_->stop();
    // The probe's length fills the label until the player reports its own; 0 stands for not yet
    // known.
    duration_ = row.probe && row.probe->durationMs > 0 ? row.probe->durationMs : 0;
    // Set before rowsChanged(), as data() compares the row's path with it to show the icon.
    table_->playing = row.path;
    player_->setSource(QUrl::fromLocalFile(pathString(row.path)));
    player_->play();
    table_->rowsChanged({*selected});
    updateControls();
}

// The common end of playback, reached by the button, the window's close, the end of the file, an
// error and trashing the file that plays.
void RingtonesWindow::stop() {
    player_->stop();
    // Looked up before playing is cleared, as the path is what finds the row, which may have moved
    // since playback began.
    if (const std::optional<size_t> row = folder_->find(table_->playing))
        table_->rowsChanged({*row});
    table_->playing.clear();
    position->setValue(0);
    // The length of what played stays beside the start.
    positionLabel->setText(clock(0) + QStringLiteral(" / ") + clock(duration_));
    updateControls();
}

void RingtonesWindow::togglePlayback() {
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        stop();
    else
        playSelected();
}

// Called with the name typed in the list, through the table's onRename. It renames the file only;
// the row changes with the scan that follows. Returns false when nothing was renamed.
bool RingtonesWindow::rename(size_t index, const QString& name) {
    // A download keeps the name its download gives it.
    if (index >= folder_->rows().size() || folder_->rows()[index].kind != RowKind::ringtone)
        return false;
    const fs::path before = folder_->rows()[index].path;
    // The name typed is the file system's name as it stands (UTF-8).
    const ringtones::Renamed renamed = ringtones::renameRingtone(before, name.toStdString());
    if (renamed.outcome != ringtones::RenameOutcome::renamed) {
        if (renamed.outcome != ringtones::RenameOutcome::unchanged)
            showNote(exui::qstr(ringtones::renameMessage(renamed.outcome)), true);
        return false;
    }
    // The playing mark follows the file, or the icon and stop() would look for a path that is
    // gone.
    if (table_->playing == before) table_->playing = renamed.path;
    // The new name is selected once the folder's scan shows it.
    selectAfterScan_ = renamed.path;
    rescan();
    return true;
}

bool RingtonesWindow::trashSelected() {
    const std::optional<size_t> selected = selectedRow();
    if (!selected) return false;
    // A copy, as forget() takes the row out of the list while its values are still in use.
    const Row row = folder_->rows()[*selected];
    if (row.kind == RowKind::downloading) {
        showNote(exui::qstr("这首铃声正在下载，下载完成或停止后才能删除。"_gbk), true);
        return false;
    }
    if (!row.nameIsUtf8) {
        // Its name could not be handed to the trash whole: another file
        // could answer to the name it would be given.
        showNote(exui::qstr("文件名不是有效的 UTF-8 编码，请先按 F2 重命名，再移到回收站。"_gbk),
                 true);
        return false;
    }
    // Playback ends before the file is moved, while its path still finds the row.
    if (row.path == table_->playing) stop();
    platform::Trashed trashed = platform::moveToTrash(row.path);
    // A stopped download goes with its record.
    if (trashed.outcome == platform::TrashOutcome::trashed && row.kind == RowKind::unfinished) {
        std::error_code error;
        if (fs::exists(row.recordPath(), error)) trashed = platform::moveToTrash(row.recordPath());
    }
    // Only a success goes on below; the other outcomes say why and start a scan, so that the list
    // catches up with the folder.
    switch (trashed.outcome) {
        case platform::TrashOutcome::trashed:
            break;
        case platform::TrashOutcome::gone:
            showNote(exui::qstr("此文件已不在文件夹中。"_gbk), true);
            rescan();
            return false;
        case platform::TrashOutcome::noTrash:
            showNote(exui::qstr(
                         "无法移到回收站：此文件所在的磁盘上没有可用的回收站。文件没有删除。"_gbk),
                     true);
            rescan();
            return false;
        case platform::TrashOutcome::failed:
            showNote(
                exui::qstr("无法移到回收站：此文件夹不可写，或桌面没有回收站。文件没有删除。"_gbk),
                true);
            rescan();
            return false;
    }
    // Its row goes now, and the folder is read again for anything else.
    folder_->forget(row.path, table_->observer());
    rescan();
    // The row that took its place is selected, so Delete can go on.
    if (!folder_->rows().empty()) {
        // With 5 rows, trashing row 1 leaves the next file at 1; trashing row 4 leaves 4 rows, and
        // min(4, 3) picks the new last one.
        const size_t next = std::min(*selected, folder_->rows().size() - 1);
        (void)selectPath(folder_->rows()[next].path);
    }
    return true;
}

void RingtonesWindow::editSelectedName() {
    const std::optional<size_t> row = selectedRow();
    if (row) list->edit(table_->index(static_cast<int>(*row), columnIndex(Column::name)));
}

// Qualified, as the member's own name hides the free function.
void RingtonesWindow::openFolder() { shell::openFolder(folder_->folder()); }

void RingtonesWindow::showSelectedFile() {
    const std::optional<size_t> row = selectedRow();
    if (!row) {
        openFolder();
        return;
    }
    const Row& selected = folder_->rows()[*row];
    if (selected.nameIsUtf8) showInFileManager(selected.path);
}

QFileDialog* RingtonesWindow::addSongs() {
    return chooseSongs(this, [this](const QString& lines) {
        showSongRefusal(*this, exui::qstr("我的铃声"_gbk), exui::qstr("没有添加这些："_gbk), lines);
    });
}

// Builds the menu anew from rowActions_ for the row selected at that moment. Without one, only the
// item for adding songs is left.
void RingtonesWindow::showRowMenu(QPoint at) {
    const std::optional<size_t> selected = selectedRow();
    QMenu menu(this);
    for (const RowAction& action : rowActions_) {
        if (!selected) break;
        // An action without an offered function is listed regardless; one whose function returns
        // false is left out, not greyed.
        if (action.offered && !action.offered()) continue;
        if (action.separatorBefore) menu.addSeparator();
        const QString caption =
            action.menuCaption.empty() ? action.button->text() : exui::qstr(action.menuCaption);
        menu.addAction(caption, this, action.run)->setEnabled(action.button->isEnabled());
    }
    if (selected) menu.addSeparator();
    menu.addAction(addSongsButton->text(), this, [this] { (void)addSongs(); });
    menu.exec(at);
}

void RingtonesWindow::makePhoneRingtoneOfSelected() {
    const std::optional<size_t> row = selectedRow();
    if (!onMakePhoneRingtone || !row) return;
    const Row& ringtone = folder_->rows()[*row];
    if (ringtone.kind == RowKind::ringtone && ringtone.playable())
        onMakePhoneRingtone(ringtone.path);
}

void RingtonesWindow::sendSelectedToPhone() {
    const std::optional<size_t> row = selectedRow();
    if (row && folder_->rows()[*row].kind == RowKind::ringtone && folder_->rows()[*row].playable())
        openSendWindow(folder_->rows()[*row].path);
}

bool RingtonesWindow::eventFilter(QObject* watched, QEvent* event) {
    // While a name is typed, Space, Enter and Delete belong to the text and must not play or trash
    // the file.
    if (watched == list && event->type() == QEvent::KeyPress &&
        !static_cast<RingtoneListView*>(list)->editing()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is let through for the keypad's Enter; with Ctrl, Shift or Alt the
        // keys go on to the list.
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

void openRingtonesWindow(MainWindow& window) {
    // The window is made once and then only hidden and shown, so its rows, sorting and position
    // carry over from one opening to the next.
    if (window.ringtonesWindow == nullptr) {
        window.ringtonesWindow = new RingtonesWindow(&window, platform::downloadDir());
        window.ringtonesWindow->onMakePhoneRingtone = [&window](const fs::path& song) {
            // The file's own name, as the file system holds it.
            openMakerWindow(song, song.stem().native(), window.ringtonesWindow);
        };
        // Only on creation, so that a place the user chose is kept: with the main window at (100,
        // 100) it appears at (130, 140).
        window.ringtonesWindow->move(window.pos() + QPoint(30, 40));
    } else {
        // Changes seen by the watcher while the window was hidden were passed over, so the folder
        // is read again.
        window.ringtonesWindow->rescan();
    }
    window.ringtonesWindow->show();
    window.ringtonesWindow->raise();
    window.ringtonesWindow->activateWindow();
    // The list's event filter gets the keys only while the list has the focus.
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
