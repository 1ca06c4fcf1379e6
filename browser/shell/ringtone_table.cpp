/*
 * Presents the ringtone folder's rows to a Qt list without holding a copy of them: row numbers are
 * indexes into folder_.rows() and cells are made on request. Since the rows belong to the folder,
 * whatever changes them has to be wrapped in the model's begin and end calls, through change() for
 * a whole reset or observer() for single steps; rowsChanged() serves rows whose contents alone
 * changed. Edits go the other way, through setData() to onRename.
 */
#include "browser/shell/ringtone_table.h"

#include "exui/qtext.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;
using ringtones::Column;
using ringtones::Row;
using ringtones::RowKind;

Column columnOf(const QModelIndex& index) { return static_cast<Column>(index.column()); }

}  // namespace

// Uses Qt's own decoding of file names, the counterpart of the encoding that Qt applies when it
// opens a file.
QString systemString(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

QString pathString(const fs::path& path) { return systemString(path.native()); }

int RingtoneTable::rowCount(const QModelIndex& parent) const {
    // The table is flat: a cell has no children, or a tree view would show the same rows again
    // under a row.
    return parent.isValid() ? 0 : static_cast<int>(folder_.rows().size());
}

int RingtoneTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ringtones::kColumnCount;
}

QVariant RingtoneTable::data(const QModelIndex& index, int role) const {
    // An index past the end gets an empty answer rather than a read beyond the rows.
    if (!index.isValid() || static_cast<size_t>(index.row()) >= folder_.rows().size()) return {};
    const Row& row = folder_.rows()[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        // The editor is filled from the same text that the cell shows.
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
    // Checked before the cast, so that the switch sees only real columns.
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
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const Row& row = folder_.rows()[static_cast<size_t>(index.row())];
    // Rows of a download can be selected but neither dragged nor renamed.
    if (row.kind != RowKind::ringtone) return flags;
    // A name that is not UTF-8 cannot be handed on as a file name, but the
    // rename gives it one that can.
    if (row.nameIsUtf8) flags |= Qt::ItemIsDragEnabled;
    if (columnOf(index) == Column::name && row.writable) flags |= Qt::ItemIsEditable;
    return flags;
}

bool RingtoneTable::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || columnOf(index) != Column::name || !onRename) return false;
    onRename(static_cast<size_t>(index.row()), value.toString());
    // True says that the name was handed on, not that the file was renamed.
    return true;
}

QStringList RingtoneTable::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* RingtoneTable::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        // A dragged row comes as one index for each of its cells; taking the name cell alone gives
        // one address per file.
        if (columnOf(index) != Column::name || !(flags(index) & Qt::ItemIsDragEnabled)) continue;
        urls.push_back(
            QUrl::fromLocalFile(pathString(folder_.rows()[static_cast<size_t>(index.row())].path)));
    }
    // Null tells the view that there is nothing to drag.
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void RingtoneTable::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ringtones::kColumnCount) return;
    // Sorting can move every row, so views get a reset.
    change([&] { folder_.sortBy(static_cast<Column>(column), order == Qt::AscendingOrder); });
}

void RingtoneTable::change(const std::function<void()>& changing) {
    beginResetModel();
    changing();
    endResetModel();
}

ringtones::RowObserver RingtoneTable::observer() {
    using Kind = ringtones::RowChange::Kind;
    // Runs before the folder changes its rows. Qt wants an inclusive range: 2 rows from row 3 are
    // first 3 and last 4. For an insertion these are the numbers that the new rows will have.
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
                // Must close what the first function opened, with the same kind of change.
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
    // One range covers the lowest to the highest row: rows 2, 7 and 5 give 2 to 7, and those
    // between are just read again.
    emit dataChanged(index(static_cast<int>(*low), 0),
                     index(static_cast<int>(*high), ringtones::kColumnCount - 1));
}

}  // namespace shell
