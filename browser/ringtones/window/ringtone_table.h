// The 我的铃声 window's model: the folder's rows as a table for the list
// (name, duration, size, date, source), their tool tips, the icon of the
// one that plays, renaming in place and dragging out as files.
#pragma once

#include "browser/ringtones/ringtone_folder.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shell {

// The core's names of a row, its kind and its columns, as every file of the
// window says them.
using ringtones::Column;
using ringtones::Row;
using ringtones::RowKind;

// The file system's bytes of a name or a path as Qt's string.
[[nodiscard]] QString systemString(const std::string& bytes);
[[nodiscard]] QString pathString(const std::filesystem::path& path);

// The folder's rows as a table, in the core's order (by path): name,
// duration, size, date, source. Besides what is shown, each cell gives its
// raw value (kRawRole) for sorting.
class RingtoneRows final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRawRole = Qt::UserRole;

    explicit RingtoneRows(const ringtones::RingtoneFolder& folder) : folder_(folder) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // The rows of these numbers (the core's) changed in place.
    void rowsChanged(const std::vector<size_t>& rows);
    // Tells the list of each step of the folder's rows as it is taken.
    [[nodiscard]] ringtones::RowObserver observer();

    // The path of the ringtone that plays, whose row shows it.
    std::filesystem::path playing;
    // Renames a row (the core's number) to the name typed in the list.
    std::function<void(size_t row, const QString& name)> onRename;

private:
    const ringtones::RingtoneFolder& folder_;
};

// The rows as the list shows them: sorted by a column, either way, over the
// rows' raw values (ringtones::compareRows), ties by path; a row that
// changes moves to its place by itself.
class RingtoneTable final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit RingtoneTable(const ringtones::RingtoneFolder& folder);

    [[nodiscard]] RingtoneRows& rows() { return rows_; }
    [[nodiscard]] const RingtoneRows& rows() const { return rows_; }
    // The core's row of a row of the list, and the other way.
    [[nodiscard]] size_t folderRow(const QModelIndex& index) const;
    [[nodiscard]] QModelIndex indexOfFolderRow(size_t row, int column = 0) const;

    void rowsChanged(const std::vector<size_t>& rows) { rows_.rowsChanged(rows); }
    [[nodiscard]] ringtones::RowObserver observer() { return rows_.observer(); }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const ringtones::RingtoneFolder& folder_;
    RingtoneRows rows_;
};

}  // namespace shell
