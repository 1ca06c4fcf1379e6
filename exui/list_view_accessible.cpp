/*
 * Presents the list to screen readers as a table of its shown columns, while the cell objects keep
 * the model's own row and column numbers. ListAccessible makes cells on demand, registers them
 * with Qt and caches their ids; shownColumns() is worked out afresh for each request, so a resized
 * or hidden column needs no notice here. Rows count from 0, with -1 for the header, unlike
 * ListView's own calls. Separately, an update handler rewrites the child numbers in the view's
 * outgoing events to the same shown numbering before the previously installed handler takes over.
 */
#include "exui/list_view_accessible.h"

#include "exui/list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>

#include <utility>

namespace exui {
namespace {

// The model's columns that the list shows, from the left.
QList<int> shownColumns(const ListView& list) {
    // Walks visual positions, so the order follows the header as displayed. With widths 0, 200 and
    // 80 in model order the result is 1, 2: shown position 0 is then model column 1.
    QList<int> columns;
    const QHeaderView* header = list.header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!list.isColumnHidden(logical) && header->sectionSize(logical) > 0) columns << logical;
    }
    return columns;
}

// A cell, or with row -1 a column's header.
class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // Takes a 0-based model row and a model column, not a shown position. The persistent index
    // follows its item when rows move, while row_ keeps the number the cell was made for; isAt()
    // compares the two.
    CellAccessible(ListView* list, int row, int column)
        : list_(list),
          row_(row),
          column_(column),
          index_(row >= 0 ? list->model()->index(row, column) : QModelIndex()) {}

    // A header has no index that could go stale, so the column count decides for it. A cell ends
    // with its row, and both end with the list.
    bool isValid() const override {
        return list_ && (row_ < 0 ? column_ < list_->columnCount() : index_.isValid());
    }
    // No QObject stands behind a cell, so its lifetime rests on the id that ListAccessible::cell()
    // registers and forgetCells() deletes.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid() || kind != QAccessible::Name) return {};
        const QAbstractItemModel* model = list_->model();
        // The accessible text wins where the model has one; an empty one falls back to the
        // displayed text.
        QVariant name = row_ < 0
                            ? model->headerData(column_, Qt::Horizontal, Qt::AccessibleTextRole)
                            : index_.data(Qt::AccessibleTextRole);
        if (name.toString().isEmpty())
            name = row_ < 0 ? model->headerData(column_, Qt::Horizontal, Qt::DisplayRole)
                            : index_.data(Qt::DisplayRole);
        return name.toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        if (row_ < 0) {
            const QHeaderView* header = list_->header();
            // The section's position in the header's viewport already takes horizontal scrolling
            // into account.
            return {header->mapToGlobal(QPoint(header->sectionViewportPosition(column_), 0)),
                    QSize(header->sectionSize(column_), header->height())};
        }
        // This rectangle is relative to the viewport, which starts below the header, so the
        // viewport and not the list maps it to the screen.
        const QRect place = list_->visualRect(index_);
        return {list_->viewport()->mapToGlobal(place.topLeft()), place.size()};
    }
    QAccessible::Role role() const override {
        return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (row_ >= 0) {
            state.selectable = true;
            state.focusable = true;
            state.selected = isSelected();
            // The list itself must have the focus as well; its current cell alone is not enough.
            state.focused = list_->hasFocus() && list_->currentIndex().row() == row_ &&
                            list_->currentIndex().column() == column_;
            const QRect shown = list_->viewport()->rect();
            // A cell partly in view still counts as visible; one scrolled wholly out of the
            // viewport does not.
            state.invisible = !list_->visualRect(index_).intersects(shown);
            state.offscreen = state.invisible;
        }
        state.disabled = !list_->isEnabled();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast must come before the conversion to void*: the table cell interface is the
        // second base and lies at another address than the object's first one.
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override {
        return row_ >= 0 && isValid() && list_->selectionModel()->isSelected(index_);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // The position among the shown columns, so that it agrees with cellAt(); a hidden column gives
    // -1.
    int columnIndex() const override {
        return list_ ? static_cast<int>(shownColumns(*list_).indexOf(column_)) : -1;
    }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    int row() const { return row_; }
    // Detects a cell whose row has moved. Made for row 3, it has an index at row 2 once row 1 is
    // deleted, while row_ is still 3, so cell() replaces it.
    bool isAt(int row, int column) const {
        return row_ == row && column_ == column &&
               (row < 0 || (index_.row() == row && index_.column() == column));
    }
    int column() const { return column_; }

private:
    QPointer<ListView> list_;
    const int row_;
    const int column_;
    const QPersistentModelIndex index_;
};

class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(ListView* list) : QAccessibleWidget(list, QAccessible::Table) {}
    // Qt's registry would otherwise keep the cells, which belong to no QObject, after the list's
    // interface is gone.
    ~ListAccessible() override { forgetCells(); }

    ListView* list() const { return static_cast<ListView*>(widget()); }

    // The interface of the cell at a row (-1: the header) and a model column.
    QAccessibleInterface* cell(int row, int column) const {
        // The column is the model's, and a hidden one is accepted: callers that must not expose it
        // check with numberOf() or shownColumns() first.
        if (row < -1 || row >= list()->topLevelItemCount() || column < 0 ||
            column >= list()->columnCount())
            return nullptr;
        const auto key = std::make_pair(row, column);
        if (const auto found = cells_.constFind(key); found != cells_.constEnd()) {
            // Kept while it is that cell still: rows gone take theirs along.
            auto* known = static_cast<CellAccessible*>(QAccessible::accessibleInterface(*found));
            if (known != nullptr && known->isValid() && known->isAt(row, column)) return known;
            // A null pointer means that Qt has dropped the id already, and only the cache entry is
            // left to remove. The id is read through the iterator before remove() invalidates it.
            if (known != nullptr) QAccessible::deleteAccessibleInterface(*found);
            cells_.remove(key);
        }
        auto* made = new CellAccessible(list(), row, column);
        // Registering hands the object to Qt; the cache keeps only the id.
        cells_.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // A cell's number among the children: the headers, then row by row.
    int numberOf(int row, int column) const {
        const int shown = static_cast<int>(shownColumns(*list()).indexOf(column));
        if (shown < 0) return -1;
        // The header is row -1 and so fills the first numbers. With three shown columns, row 2 and
        // shown position 1 give (2 + 1) × 3 + 1 = 10, which child() turns back into row 10 / 3 - 1
        // = 2 and position 10 % 3 = 1.
        return (row + 1) * columnCount() + shown;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // The one row added is the header's, so a list without rows still has its headers as children.
    int childCount() const override { return (rowCount() + 1) * columnCount(); }
    QAccessibleInterface* child(int index) const override {
        const int columns = columnCount();
        if (index < 0 || columns == 0) return nullptr;
        if (index >= childCount()) {
            // The item view's own number of a cell, among every column of
            // the model, which Qt reads once before the renumbering (for a
            // change of the model only): a cell of that number, never told.
            const int all = list()->columnCount();
            // With two rows, four model columns and three shown, childCount() is 9, yet numbers up
            // to 11 are answered: 11 gives row 11 / 4 - 1 = 1 and model column 3.
            return index < (rowCount() + 1) * all ? cell(index / all - 1, index % all) : nullptr;
        }
        return cell(index / columns - 1, shownColumns(*list())[index % columns]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || child->role() == QAccessible::ScrollBar) return -1;
        const auto* cellOfList = dynamic_cast<const CellAccessible*>(child);
        return cellOfList ? numberOf(cellOfList->row(), cellOfList->column()) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        const QHeaderView* header = list()->header();
        const QPoint onHeader = header->mapFromGlobal(global);
        // The header lies outside the viewport and is tried first. Past its last section the
        // logical index is -1, for which cell() returns null.
        if (header->rect().contains(onHeader)) return cell(-1, header->logicalIndexAt(onHeader));
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(global));
        return index.isValid() && numberOf(index.row(), index.column()) >= 0
                   ? cell(index.row(), index.column())
                   : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = list()->currentIndex();
        if (!current.isValid()) return nullptr;
        // The row's first shown cell stands for a hidden column's.
        const int column = numberOf(current.row(), current.column()) >= 0
                               ? current.column()
                               : shownColumns(*list()).value(0, -1);
        // The column is -1 when no column is shown at all, and then there is no focused child.
        return column >= 0 ? cell(current.row(), column) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        const QList<int> columns = shownColumns(*list());
        if (row < 0 || column < 0 || column >= columns.size()) return nullptr;
        return cell(row, columns[column]);
    }
    // Whole rows are counted, over the shown columns only: two selected rows with three shown
    // columns make 6.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> selected;
        for (int row : selectedRows())
            for (int column = 0; column < columnCount(); ++column)
                if (QAccessibleInterface* one = cellAt(row, column)) selected << one;
        return selected;
    }
    QString columnDescription(int column) const override {
        // A column out of range becomes -1 here, which cell() answers with null, and the
        // description is empty.
        QAccessibleInterface* header = cell(-1, shownColumns(*list()).value(column, -1));
        return header ? header->text(QAccessible::Name) : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return static_cast<int>(shownColumns(*list()).size()); }
    int rowCount() const override { return list()->topLevelItemCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex& index : list()->selectionModel()->selectedRows())
            rows << index.row();
        // The selection model lists rows in no promised order; readers get them ascending.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return row >= 0 && row < rowCount() &&
               list()->selectionModel()->isRowSelected(row, QModelIndex());
    }
    bool selectRow(int row) override {
        if (row < 0 || row >= rowCount()) return false;
        // ListView counts rows from 1, this interface from 0.
        list()->selectRow(row + 1);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override {
        if (!isRowSelected(row)) return false;
        list()->clearSelection();
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // Drops every cell whatever the change was, since a cell's row and column are fixed when it is
    // made; cell() makes them again when asked.
    void modelChange(QAccessibleTableModelChangeEvent*) override { forgetCells(); }

private:
    void forgetCells() {
        for (const QAccessible::Id id : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    // Keyed by row (-1 for the header) and model column; mutable because the const cell() fills
    // and prunes it.
    mutable QHash<std::pair<int, int>, QAccessible::Id> cells_;
};

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const {
    if (!list_ || row_ < 0) return {};
    // Relies on the list's interface being the ListAccessible that listViewAccessible() makes.
    auto* table = static_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(list_.data()));
    QAccessibleInterface* header = table->cell(-1, column_);
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

// The handler that was in place before renumbered(), put back for the time an event is passed on.
QAccessible::UpdateHandler platformHandler = nullptr;

void renumbered(QAccessibleEvent* event) {
    auto* list = qobject_cast<ListView*>(event->object());
    // A negative child number means that the event names no child; such events, and those of other
    // objects, pass unchanged.
    if (list != nullptr && event->child() >= 0) {
        const int number = shownCellNumber(*list, event->child());
        if (number < 0) return;  // a hidden column's: nothing a reader is shown
        event->setChild(number);
    }
    // On to the platform's bridge, as without a handler.
    QAccessible::installUpdateHandler(platformHandler);
    // If renumbered() were still installed here, this call would lead straight back into it
    // without end.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(renumbered);
}

}  // namespace

QAccessibleInterface* listViewAccessible(ListView* list) { return new ListAccessible(list); }

int shownCellNumber(ListView& list, int viewNumber) {
    const int columns = list.columnCount();
    // Also keeps the divisions below from dividing by zero.
    if (columns == 0 || viewNumber < 0) return -1;
    // The item view's number: (row + 1) × every column + the column.
    auto* table = dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(&list));
    // With four model columns of which the first is hidden, view number 9 is row 9 / 4 - 1 = 1 and
    // model column 1, the first shown; its new number is (1 + 1) × 3 + 0 = 6.
    return table != nullptr ? table->numberOf(viewNumber / columns - 1, viewNumber % columns) : -1;
}

// A second call would store renumbered() as its own predecessor, and each event would then recurse
// forever.
void renumberListViewEvents() { platformHandler = QAccessible::installUpdateHandler(renumbered); }

}  // namespace exui
