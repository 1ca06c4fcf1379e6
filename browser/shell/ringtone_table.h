// The 我的铃声 window's model: the folder's rows as a table for the list
// (name, duration, size, date, source), their tool tips, the icon of the
// one that plays, renaming in place and dragging out as files.
#pragma once

#include "browser/ringtones/ringtone_folder.h"

#include <QAbstractTableModel>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shell {

// The file system's bytes of a name or a path as Qt's string.
[[nodiscard]] QString systemString(const std::string& bytes);
[[nodiscard]] QString pathString(const std::filesystem::path& path);

// The folder's rows as a table for the list: name, duration, size, date.
class RingtoneTable : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RingtoneTable(ringtones::RingtoneFolder& folder) : folder_(folder) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    void sort(int column, Qt::SortOrder order) override;

    // A change of the rows, with the model reset around it.
    void change(const std::function<void()>& changing);
    void rowsChanged(const std::vector<size_t>& rows);
    // Tells the list of each step of the folder's rows as it is taken.
    [[nodiscard]] ringtones::RowObserver observer();

    // The path of the ringtone that plays, whose row shows it.
    std::filesystem::path playing;
    // Renames a row to the name typed in the list.
    std::function<void(size_t row, const QString& name)> onRename;

private:
    ringtones::RingtoneFolder& folder_;
};

}  // namespace shell
