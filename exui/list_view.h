// The list with columns and a header, on a Qt item view so that screen readers
// can walk its rows and cells. Rows and columns count from 1.
#pragma once

#include "platform/text.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <vector>

class QScrollBar;

namespace exui {

class ListView : public QTreeWidget {
    Q_OBJECT
public:
    ListView(QWidget* parent, const platform::Text& name, QRect geometry);

    // A column of width 0 exists but stays invisible: the user cannot drag it open.
    void insertColumn(const platform::Text& title, int width);
    void refresh();
    // Appends an empty row; returns its 1-based number.
    int appendRow();
    // A write to a row or column that the list does not have does nothing.
    void setCell(int row, int column, const platform::Text& text);
    // count rows at once, the list's updates held meanwhile: the same as
    // appendRow() and then setCell(i, c, cell(i, c)) for each column c from 1
    // to `columns`, for each i from 1 to count in turn.
    void appendRows(int count, int columns,
                    const std::function<const platform::Text&(int row, int column)>& cell);
    [[nodiscard]] platform::Text cell(int row, int column) const;
    void deleteAllRows();
    [[nodiscard]] int rowCount() const;
    void setDisabledState(bool disabled);
    // The selected row, or -1 when none is.
    [[nodiscard]] int selectedRow() const;
    void selectRow(int row);

    // What the list tells while it has no rows, drawn over its middle and
    // never a row; busy shows the wait cursor over it. An empty text tells
    // nothing.
    void setPlaceholder(const platform::Text& text, bool busy);
    [[nodiscard]] platform::Text placeholder() const;

    // The menu event: a right click on a row (which selects it first), the
    // keyboard's menu key or Shift+F10. The two integers are the place in the
    // list; menuAnchor() is where the menu belongs on the screen: at the
    // pointer for a click, at the selected row for the keyboard.
    std::function<void(int, int)> onMenuEvent;
    [[nodiscard]] QPoint menuAnchor() const { return menuAnchor_; }

    // Enter, or a double click, on a row.
    std::function<void()> onActivated;

    // Space and Escape on the list, when set; Space no longer selects then.
    std::function<void()> onPlayKey;
    std::function<void()> onStopKey;

    // The marked row, -1 for none: drawn in bold behind a play mark, its
    // cells' texts unchanged. The mark goes with its row when the rows are
    // deleted.
    void setMarkedRow(int row);
    [[nodiscard]] int markedRow() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    // What a scroll bar looks like when no pointer is on it: a cached image
    // of it serves as long as this stays the same.
    struct ScrollBarLook {
        const QScrollBar* bar = nullptr;
        QRect place;  // in the list
        int minimum = 0, maximum = 0, value = 0, position = 0, pageStep = 0, singleStep = 0;
        bool inverted = false, enabled = false, active = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        quint64 backdrop = 0;
        bool operator==(const ScrollBarLook&) const = default;
    };
    struct ScrollBarImage {
        ScrollBarLook look;
        QPixmap image;
    };

    // The skin behind the list: what the window and the list's other
    // ancestors paint under the list's place, kept until that changes.
    const QPixmap& backdrop();
    void watchAncestors();
    void paintBackdrop(QWidget* part, const QRegion& region);
    ScrollBarLook lookOf(const QScrollBar* bar);
    bool paintScrollBar(QScrollBar* bar, const QPaintEvent* event);

    // Rows and cells that arrive one call at a time are drawn at most once a
    // frame: the view waits for the frame's end before it repaints.
    void paceRepaints();
    [[nodiscard]] std::array<QWidget*, 4> pacedParts() const;
    void raiseMenuEvent(QPoint place, QPoint anchor);
    QTimer* repaintTimer_;
    QString placeholder_;
    QPoint menuAnchor_;
    QPersistentModelIndex marked_;
    QPixmap backdrop_;
    QRect backdropPlace_;  // the list's place in its window when it was drawn
    quint64 backdropGeneration_ = 0;
    bool backdropStale_ = true;
    std::vector<QPointer<QWidget>> ancestors_;  // the window first
    std::vector<ScrollBarImage> scrollBarImages_;
};

}  // namespace exui
