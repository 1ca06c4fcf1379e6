/*
 * Presents a folder's rows to a Qt view in two layers: a table model that reads the folder's
 * vector on each call and keeps no copy, and a sorting proxy over it. A row number in the table
 * model is the folder's own, while one from the view has to go through the proxy's mapping first.
 * Changes arrive either as observer steps, which put Qt's begin and end calls around the folder's
 * edit, or as the numbers of rows altered in place. The folder is const here, so a name typed in
 * the list leaves through onRename.
 */
#include "browser/ringtones/window/ringtone_table.h"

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

Column columnOf(const QModelIndex& index) { return static_cast<Column>(index.column()); }

}  // namespace

// Bytes that are not valid in the file name encoding may not survive the way back from the
// QString, so flags() withholds dragging from such names.
QString systemString(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

QString pathString(const fs::path& path) { return systemString(path.native()); }

// The table is flat: a cell has no children, so a valid parent answers 0, as it does in
// columnCount.
int RingtoneRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(folder_.rows().size());
}

int RingtoneRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ringtones::kColumnCount;
}

QVariant RingtoneRows::data(const QModelIndex& index, int role) const {
    // The range is checked before the row is read, so an index kept from before the folder shrank
    // gives an empty value.
    if (!index.isValid() || static_cast<size_t>(index.row()) >= folder_.rows().size()) return {};
    const Row& row = folder_.rows()[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        // The editor opens with the same text as the list shows, extension included; NameDelegate
        // then narrows the selection.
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
        case RingtoneRows::kRawRole:
            switch (columnOf(index)) {
                case Column::name:
                    return systemString(row.name);
                case Column::duration:
                    // A row not probed gives -1, which stays apart from a probed length of 0.
                    return QVariant::fromValue<qint64>(row.probe ? row.probe->durationMs : -1);
                case Column::size:
                    return QVariant::fromValue<qulonglong>(row.size);
                case Column::date:
                    return QVariant::fromValue<qint64>(row.modified);
                case Column::source:
                    return static_cast<int>(row.source);
            }
            return {};
        case Qt::ToolTipRole: {
            const platform::Text note = ringtones::rowNote(row);
            return note.empty() ? QVariant() : QVariant(exui::qstr(note));
        }
        case Qt::ForegroundRole:
            // No column is asked for, so the whole row turns grey.
            if (!row.playable()) return QColor(0x80, 0x80, 0x80);
            return {};
        case Qt::DecorationRole:
            // An empty path means that nothing plays. Setting `playing` emits no signal by itself;
            // the icon follows when the row is next painted.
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

// The accessible role asks again with DisplayRole, so the recursion ends after one step.
QVariant RingtoneRows::headerData(int section, Qt::Orientation orientation, int role) const {
    // A screen reader reads the caption without its leading space.
    if (role == Qt::AccessibleTextRole)
        return headerData(section, orientation, Qt::DisplayRole).toString().trimmed();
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

Qt::ItemFlags RingtoneRows::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Unlike data(), this reads the row without a range check: the index has to be a current one.
    const Row& row = folder_.rows()[static_cast<size_t>(index.row())];
    if (row.kind != RowKind::ringtone) return flags;
    // A name that is not UTF-8 cannot be handed on as a file name, but the
    // rename gives it one that can.
    if (row.nameIsUtf8) flags |= Qt::ItemIsDragEnabled;
    if (columnOf(index) == Column::name && row.writable) flags |= Qt::ItemIsEditable;
    return flags;
}

// True says that the name was handed to onRename, not that the file now bears it. No dataChanged
// is sent, since the row keeps its old name until the folder's rows change.
bool RingtoneRows::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || columnOf(index) != Column::name || !onRename) return false;
    onRename(static_cast<size_t>(index.row()), value.toString());
    return true;
}

QStringList RingtoneRows::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* RingtoneRows::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        // A selected row can come as one index per column. Counting the name cell alone gives each
        // file once: two full rows are ten indexes but two addresses.
        if (columnOf(index) != Column::name || !(flags(index) & Qt::ItemIsDragEnabled)) continue;
        urls.push_back(
            QUrl::fromLocalFile(pathString(folder_.rows()[static_cast<size_t>(index.row())].path)));
    }
    // With no data the view starts no drag.
    if (urls.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

ringtones::RowObserver RingtoneRows::observer() {
    using Kind = ringtones::RowChange::Kind;
    // The first function runs before the folder's vector changes, the second after. Qt needs that
    // order because rowCount() reads the vector live. Both capture this model, which must outlive
    // the observer.
    return {[this](const ringtones::RowChange& change) {
                const int first = static_cast<int>(change.first);
                // Qt takes an inclusive last row: first 3 with count 2 means rows 3 to 4.
                const int last = static_cast<int>(change.first + change.count) - 1;
                switch (change.kind) {
                    case Kind::removed:
                        beginRemoveRows({}, first, last);
                        break;
                    case Kind::inserted:
                        beginInsertRows({}, first, last);
                        break;
                    // The number of rows stays, so there is nothing to announce beforehand.
                    case Kind::changed:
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
                    case Kind::changed:
                        emit dataChanged(index(static_cast<int>(change.first), 0),
                                         index(static_cast<int>(change.first + change.count) - 1,
                                               ringtones::kColumnCount - 1));
                        break;
                    case Kind::all:
                        endResetModel();
                        break;
                }
            }};
}

// The numbers may come unsorted and repeated.
void RingtoneRows::rowsChanged(const std::vector<size_t>& rows) {
    if (rows.empty()) return;
    std::vector<size_t> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    // A run of rows a signal, so that the sorted list looks again at those
    // alone; many runs are one signal over their span.
    constexpr size_t kMostRuns = 64;
    std::vector<std::pair<size_t, size_t>> runs;  // first, last
    for (const size_t row : sorted) {
        // Numbers 7, 3, 4, 4 sort to 3, 4, 4, 7 and give the runs 3 to 4 and 7 to 7; the repeated
        // 4 leaves its run as it was.
        if (!runs.empty() && row <= runs.back().second + 1)
            runs.back().second = std::max(runs.back().second, row);
        else
            runs.emplace_back(row, row);
    }
    // The span also covers rows that did not change, which costs a further look at them but shows
    // nothing wrong.
    if (runs.size() > kMostRuns) runs = {{runs.front().first, runs.back().second}};
    for (const auto& [first, last] : runs)
        emit dataChanged(index(static_cast<int>(first), 0),
                         index(static_cast<int>(last), ringtones::kColumnCount - 1));
}

RingtoneTable::RingtoneTable(const ringtones::RingtoneFolder& folder)
    : folder_(folder), rows_(folder) {
    // Until the view asks for a sort, the rows stand in the folder's order. The folder is held by
    // reference and must outlive the table.
    setSourceModel(&rows_);
    setSortRole(RingtoneRows::kRawRole);
}

// Needs a valid index of this proxy: an invalid one has row -1, which the cast would turn into a
// huge number.
size_t RingtoneTable::folderRow(const QModelIndex& index) const {
    return static_cast<size_t>(mapToSource(index).row());
}

// A row the folder does not have gives an invalid index.
QModelIndex RingtoneTable::indexOfFolderRow(size_t row, int column) const {
    return mapFromSource(rows_.index(static_cast<int>(row), column));
}

bool RingtoneTable::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The raw values of the core's rows, without a QVariant each.
    const std::vector<Row>& rows = folder_.rows();
    // Qt passes source indexes here, so their rows are the folder's numbers and must not go
    // through folderRow().
    const Row& a = rows[static_cast<size_t>(left.row())];
    const Row& b = rows[static_cast<size_t>(right.row())];
    const int order = ringtones::compareRows(a, b, columnOf(left));
    // For equal sizes at /a and /b sorted descending, Qt asks with /b on the left; the swapped
    // path test answers true, and /a still comes first.
    if (order != 0) return order < 0;
    // Ties by path, ascending either way: sorted descending, Qt asks
    // lessThan(right, left).
    return sortOrder() == Qt::AscendingOrder ? a.path < b.path : b.path < a.path;
}

}  // namespace shell
