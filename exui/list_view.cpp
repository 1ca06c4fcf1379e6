#include "exui/list_view.h"

#include "exui/controls.h"
#include "exui/qtext.h"
#include "exui/ui_thread.h"

#include <QContextMenuEvent>
#include <QHeaderView>

namespace exui {

ListView::ListView(QWidget* parent, const platform::Text& name, QRect geometry)
    : QTreeWidget(parent), repaintTimer_(new QTimer(this)) {
    place(this, name, geometry);
    repaintTimer_->setSingleShot(true);
    repaintTimer_->setInterval(16);
    connect(repaintTimer_, &QTimer::timeout, this, [this] { viewport()->setUpdatesEnabled(true); });
    setColumnCount(0);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

void ListView::insertColumn(const platform::Text& title, int width) {
    onUiThread([&] {
        const int column = columnCount();
        setColumnCount(column + 1);
        headerItem()->setText(column, qstr(title));
        if (width <= 0) {
            header()->setSectionResizeMode(column, QHeaderView::Fixed);
            setColumnHidden(column, true);
        } else {
            setColumnWidth(column, width);
        }
    });
}

void ListView::paceRepaints() {
    if (repaintTimer_->isActive()) return;
    viewport()->setUpdatesEnabled(false);  // enabling it again repaints the whole view
    repaintTimer_->start();
}

void ListView::refresh() {
    onUiThread([&] {
        paceRepaints();
        viewport()->update();
    });
}

int ListView::appendRow() {
    return onUiThread([&] {
        paceRepaints();
        addTopLevelItem(new QTreeWidgetItem(this));
        return topLevelItemCount();
    });
}

void ListView::setCell(int row, int column, const platform::Text& text) {
    onUiThread([&] {
        if (row < 1 || row > topLevelItemCount() || column < 1 || column > columnCount()) return;
        paceRepaints();
        topLevelItem(row - 1)->setText(column - 1, qstr(text));
    });
}

platform::Text ListView::cell(int row, int column) const {
    return onUiThread([&] {
        if (row < 1 || row > topLevelItemCount() || column < 1 || column > columnCount())
            return platform::Text{};
        return gbk(topLevelItem(row - 1)->text(column - 1));
    });
}

void ListView::deleteAllRows() {
    onUiThread([&] { clear(); });
}

int ListView::rowCount() const {
    return onUiThread([&] { return topLevelItemCount(); });
}

void ListView::setDisabledState(bool disabled) {
    onUiThread([&] { setDisabled(disabled); });
}

int ListView::selectedRow() const {
    return onUiThread([&] {
        const QList<QTreeWidgetItem*> items = selectedItems();
        return items.isEmpty() ? -1 : indexOfTopLevelItem(items.first()) + 1;
    });
}

void ListView::selectRow(int row) {
    onUiThread([&] {
        if (row < 1 || row > topLevelItemCount()) {
            clearSelection();
            return;
        }
        setCurrentItem(topLevelItem(row - 1));
    });
}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        if (QTreeWidgetItem* item = itemAt(event->pos())) setCurrentItem(item);
    }
    if (onMenuEvent) onMenuEvent(event->pos().x(), event->pos().y());
    event->accept();
}

}  // namespace exui
