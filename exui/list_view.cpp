#include "exui/list_view.h"

#include "exui/controls.h"
#include "exui/qtext.h"
#include "exui/ui_thread.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QToolTip>

#include <algorithm>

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
    connect(this, &QTreeWidget::itemActivated, this, [this] {
        if (onActivated) onActivated();
    });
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

void ListView::appendRows(int count, int columns,
                          const std::function<const platform::Text&(int, int)>& cell) {
    onUiThread([&] {
        if (count <= 0) return;
        const int existing = topLevelItemCount();
        const int written = std::min(columns, columnCount());
        paceRepaints();
        // Row i's cells go to row i from the top: into rows the list already
        // has, then into new ones; the rows appended beyond count stay empty.
        for (int row = 1; row <= std::min(existing, count); ++row)
            for (int column = 1; column <= written; ++column)
                topLevelItem(row - 1)->setText(column - 1, qstr(cell(row, column)));
        QList<QTreeWidgetItem*> items;
        items.reserve(count);
        for (int row = existing + 1; row <= existing + count; ++row) {
            auto* item = new QTreeWidgetItem();
            if (row <= count)
                for (int column = 1; column <= written; ++column)
                    item->setText(column - 1, qstr(cell(row, column)));
            items.append(item);
        }
        addTopLevelItems(items);
        viewport()->update();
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
    onUiThread([&] {
        clear();
        viewport()->update();
    });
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

namespace {

// The play mark before the first cell of the marked row: orange with a
// white edge, seen on a plain row as on a selected one.
QIcon playMark() {
    QPixmap mark(12, 12);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0xf0, 0x8c, 0x00));
    painter.drawPolygon(QPolygonF({QPointF(2, 1), QPointF(11, 6), QPointF(2, 11)}));
    return QIcon(mark);
}

}  // namespace

void ListView::setMarkedRow(int row) {
    onUiThread([&] {
        if (QTreeWidgetItem* old = marked_.isValid() ? itemFromIndex(marked_) : nullptr) {
            for (int column = 0; column < columnCount(); ++column)
                old->setData(column, Qt::FontRole, QVariant());
            old->setIcon(0, QIcon());
        }
        marked_ = QPersistentModelIndex();
        if (row < 1 || row > topLevelItemCount()) return;
        QTreeWidgetItem* item = topLevelItem(row - 1);
        QFont bold = font();
        bold.setBold(true);
        for (int column = 0; column < columnCount(); ++column) item->setFont(column, bold);
        item->setIcon(0, playMark());
        marked_ = indexFromItem(item);
    });
}

int ListView::markedRow() const {
    return onUiThread([&] { return marked_.isValid() ? marked_.row() + 1 : -1; });
}

void ListView::setPlaceholder(const platform::Text& text, bool busy) {
    onUiThread([&] {
        placeholder_ = qstr(text);
        if (busy)
            viewport()->setCursor(Qt::BusyCursor);
        else
            viewport()->unsetCursor();
        viewport()->update();
    });
}

platform::Text ListView::placeholder() const {
    return onUiThread([&] { return gbk(placeholder_); });
}

void ListView::raiseMenuEvent(QPoint place, QPoint anchor) {
    menuAnchor_ = anchor;
    if (onMenuEvent) onMenuEvent(place.x(), place.y());
}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        if (QTreeWidgetItem* item = itemAt(event->pos())) setCurrentItem(item);
        raiseMenuEvent(event->pos(), event->globalPos());
    } else {
        // From the keyboard: the menu opens at the selected row.
        const QTreeWidgetItem* item = currentItem();
        const QRect row = item ? visualItemRect(item) : QRect();
        const QPoint place = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
        raiseMenuEvent(place, viewport()->mapToGlobal(place));
    }
    event->accept();
}

void ListView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier) {
        const auto& hook = event->key() == Qt::Key_Space    ? onPlayKey
                           : event->key() == Qt::Key_Escape ? onStopKey
                                                            : std::function<void()>();
        if (hook) {
            hook();
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
        contextMenuEvent(&menu);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ListView::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    if (placeholder_.isEmpty() || topLevelItemCount() > 0) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
                     placeholder_);
}

bool ListView::viewportEvent(QEvent* event) {
    // A cell too narrow for its text shows the whole text as its tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = visualRect(index);
        const int needed = fontMetrics().horizontalAdvance(text) +
                           2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
        if (index.isValid() && !text.isEmpty() && needed > cell.width())
            QToolTip::showText(help->globalPos(), text, viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

}  // namespace exui
