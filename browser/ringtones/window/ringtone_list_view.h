// The helpers of 我的铃声's list: the list itself, which tells what to do
// while the folder holds no ringtone, and the name's editor, which starts
// with the part before the extension selected.
#pragma once

#include <QString>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace shell {

// The list, which tells what to do while the folder holds no ringtone.
class RingtoneListView final : public QTreeView {
public:
    using QTreeView::QTreeView;
    QString placeholder;
    [[nodiscard]] bool editing() const { return state() == EditingState; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The name's editor starts with the part before the extension selected, so
// that typing keeps the extension.
class NameDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
};

}  // namespace shell
