#include "exui/list_view.h"

#include "exui/controls.h"
#include "exui/qtext.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>

namespace exui {

ListView::ListView(QWidget* parent, const platform::Text& name, QRect geometry)
    : QTreeWidget(parent), repaintTimer_(new QTimer(this)) {
    place(this, name, geometry);
    repaintTimer_->setSingleShot(true);
    repaintTimer_->setInterval(16);
    connect(repaintTimer_, &QTimer::timeout, this, [this] {
        for (QWidget* part : pacedParts()) part->setUpdatesEnabled(true);
    });
    setColumnCount(0);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // The viewport and the scroll bars draw the skin behind them from the
    // backdrop, so that a frame of the list repaints neither the panel nor
    // the window under it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        bar->setAttribute(Qt::WA_OpaquePaintEvent);
        bar->installEventFilter(this);
    }
    connect(this, &QTreeWidget::itemActivated, this, [this] {
        if (onActivated) onActivated();
    });
}

void ListView::insertColumn(const platform::Text& title, int width) {
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, qstr(title));
    // The caption's leading space is the look's; a screen reader reads the title alone.
    headerItem()->setData(column, Qt::AccessibleTextRole, qstr(title).trimmed());
    if (width <= 0) {
        header()->setSectionResizeMode(column, QHeaderView::Fixed);
        setColumnHidden(column, true);
    } else {
        setColumnWidth(column, width);
    }
}

std::array<QWidget*, 4> ListView::pacedParts() const {
    // The viewport last: once it draws again, every part does.
    return {header(), horizontalScrollBar(), verticalScrollBar(), viewport()};
}

void ListView::paceRepaints() {
    if (repaintTimer_->isActive()) return;
    // Enabling them again repaints each part whole, in one frame; the
    // header and the scroll bars change with the rows too (a bar that
    // appears, the header that narrows for it).
    for (QWidget* part : pacedParts()) part->setUpdatesEnabled(false);
    repaintTimer_->start();
}

void ListView::refresh() {
    paceRepaints();
    viewport()->update();
}

int ListView::appendRow() {
    paceRepaints();
    addTopLevelItem(new QTreeWidgetItem(this));
    return topLevelItemCount();
}

void ListView::setCell(int row, int column, const platform::Text& text) {
    if (row < 1 || row > topLevelItemCount() || column < 1 || column > columnCount()) return;
    paceRepaints();
    topLevelItem(row - 1)->setText(column - 1, qstr(text));
}

void ListView::appendRows(int count, int columns,
                          const std::function<const platform::Text&(int, int)>& cell) {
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
}

platform::Text ListView::cell(int row, int column) const {
    if (row < 1 || row > topLevelItemCount() || column < 1 || column > columnCount())
        return platform::Text{};
    return gbk(topLevelItem(row - 1)->text(column - 1));
}

void ListView::deleteAllRows() {
    clear();
    viewport()->update();
}

int ListView::rowCount() const { return topLevelItemCount(); }

void ListView::setDisabledState(bool disabled) { setDisabled(disabled); }

int ListView::selectedRow() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : indexOfTopLevelItem(items.first()) + 1;
}

void ListView::selectRow(int row) {
    if (row < 1 || row > topLevelItemCount()) {
        clearSelection();
        return;
    }
    setCurrentItem(topLevelItem(row - 1));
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
}

int ListView::markedRow() const { return marked_.isValid() ? marked_.row() + 1 : -1; }

void ListView::setPlaceholder(const platform::Text& text, bool busy) {
    placeholder_ = qstr(text);
    if (busy)
        viewport()->setCursor(Qt::BusyCursor);
    else
        viewport()->unsetCursor();
    viewport()->update();
}

platform::Text ListView::placeholder() const { return gbk(placeholder_); }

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

const QPixmap& ListView::backdrop() {
    const QRect place(mapTo(window(), QPoint(0, 0)), size());
    const qreal ratio = devicePixelRatioF();
    if (!backdropStale_ && place == backdropPlace_ && backdrop_.devicePixelRatio() == ratio)
        return backdrop_;
    watchAncestors();
    QPixmap image((QSizeF(size()) * ratio).toSize());
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);  // opaque, so that drawing it is a plain copy
    QPainter painter(&image);
    // As Qt paints a window: its palette's window brush, then each widget's
    // own background, from the window in to the list itself. What their
    // paint events draw is not here: the skin's panels and windows draw only
    // their frames there, around their children.
    for (const QPointer<QWidget>& ancestor : ancestors_) {
        if (!ancestor || ancestor->testAttribute(Qt::WA_NoSystemBackground)) continue;
        const QPoint offset = mapTo(ancestor, QPoint(0, 0));
        painter.save();
        painter.translate(-offset);
        painter.setClipRect(QRect(offset, size()));
        if (ancestor->isWindow())
            painter.fillRect(ancestor->rect(), ancestor->palette().brush(QPalette::Window));
        if (ancestor->autoFillBackground())
            painter.fillRect(ancestor->rect(),
                             ancestor->palette().brush(ancestor->backgroundRole()));
        if (ancestor->testAttribute(Qt::WA_StyledBackground)) {
            QStyleOption option;
            option.initFrom(ancestor);
            ancestor->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, ancestor);
        }
        painter.restore();
    }
    painter.end();
    backdrop_ = image;
    backdropPlace_ = place;
    backdropStale_ = false;
    ++backdropGeneration_;
    scrollBarImages_.clear();
    return backdrop_;
}

void ListView::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : ancestors_)
        if (ancestor && ancestor != this) ancestor->removeEventFilter(this);
    ancestors_.clear();
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
         ancestor = ancestor->isWindow() ? nullptr : ancestor->parentWidget()) {
        ancestors_.insert(ancestors_.begin(), ancestor);
        ancestor->installEventFilter(this);
    }
    // The list's own background (a style sheet's) lies over theirs.
    ancestors_.emplace_back(this);
}

void ListView::paintBackdrop(QWidget* part, const QRegion& region) {
    const QPixmap& skin = backdrop();
    const QPoint place = part->mapTo(this, QPoint(0, 0));
    const qreal ratio = skin.devicePixelRatio();
    QPainter painter(part);
    for (const QRect& rect : region)
        painter.drawPixmap(
            rect, skin,
            QRectF(QPointF(rect.topLeft() + place) * ratio, QSizeF(rect.size()) * ratio));
}

namespace {

// The style option a scroll bar paints itself with. initStyleOption() is
// protected: its address, taken through a class derived from QScrollBar, is
// what lets the list call it on a bar.
struct ScrollBarOption : QScrollBar {
    static void of(const QScrollBar& bar, QStyleOptionSlider& option) {
        (bar.*(&ScrollBarOption::initStyleOption))(&option);
    }
};

}  // namespace

ListView::ScrollBarLook ListView::lookOf(const QScrollBar* bar) {
    (void)backdrop();
    return {bar,
            QRect(bar->mapTo(this, QPoint(0, 0)), bar->size()),
            bar->minimum(),
            bar->maximum(),
            bar->value(),
            bar->sliderPosition(),
            bar->pageStep(),
            bar->singleStep(),
            bar->invertedAppearance(),
            bar->isEnabled(),
            bar->isActiveWindow(),
            bar->layoutDirection(),
            bar->palette().cacheKey(),
            backdropGeneration_};
}

bool ListView::paintScrollBar(QScrollBar* bar, const QPaintEvent* event) {
    // While the pointer is on it or a button is down, the bar shows what
    // the pointer does: drawn afresh over the skin.
    const bool live = bar->underMouse() || bar->isSliderDown() ||
                      QGuiApplication::mouseButtons() != Qt::NoButton ||
                      bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar);
    if (live) {
        paintBackdrop(bar, event->region());
        return false;
    }
    const ScrollBarLook look = lookOf(bar);
    auto found = std::find_if(scrollBarImages_.begin(), scrollBarImages_.end(),
                              [&](const ScrollBarImage& image) { return image.look == look; });
    if (found == scrollBarImages_.end()) {
        // A filling list shows its bar in a few looks in turn (appearing,
        // then with its final range): the last few are kept.
        constexpr size_t kKeptLooks = 4;
        if (scrollBarImages_.size() == kKeptLooks) scrollBarImages_.erase(scrollBarImages_.begin());
        const qreal ratio = bar->devicePixelRatioF();
        QPixmap image((QSizeF(bar->size()) * ratio).toSize());
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.drawPixmap(
            QPoint(0, 0), backdrop(),
            QRectF(QPointF(look.place.topLeft()) * ratio, QSizeF(bar->size()) * ratio));
        // What the bar's own paint event draws with no pointer on it.
        QStyleOptionSlider option;
        ScrollBarOption::of(*bar, option);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
        painter.end();
        scrollBarImages_.push_back({look, image});
        found = scrollBarImages_.end() - 1;
    }
    QPainter painter(bar);
    const qreal ratio = found->image.devicePixelRatio();
    for (const QRect& rect : event->region())
        painter.drawPixmap(rect, found->image,
                           QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio));
    return true;
}

void ListView::scrollContentsBy(int dx, int dy) {
    QTreeWidget::scrollContentsBy(dx, dy);
    // The skin behind the rows stays where it is while they move: the view
    // is drawn again whole rather than its pixels moved.
    viewport()->update();
}

bool ListView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            backdropStale_ = true;
            break;
        default:
            break;
    }
    return QTreeWidget::event(event);
}

bool ListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint &&
        (watched == verticalScrollBar() || watched == horizontalScrollBar()))
        return paintScrollBar(static_cast<QScrollBar*>(watched), static_cast<QPaintEvent*>(event));
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::ParentChange:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
            if (std::find(ancestors_.begin(), ancestors_.end(), watched) != ancestors_.end())
                backdropStale_ = true;
            break;
        default:
            break;
    }
    return QTreeWidget::eventFilter(watched, event);
}

void ListView::paintEvent(QPaintEvent* event) {
    // The skin, then the viewport's own background as Qt would paint it
    // over the skin (the style sheet's base colour under the rows).
    paintBackdrop(viewport(), event->region());
    {
        QWidget* port = viewport();
        QPainter painter(port);
        if (port->autoFillBackground())
            for (const QRect& rect : event->region())
                painter.fillRect(rect, port->palette().brush(port->backgroundRole()));
        if (port->testAttribute(Qt::WA_StyledBackground)) {
            painter.setClipRegion(event->region());
            QStyleOption option;
            option.initFrom(port);
            port->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, port);
        }
    }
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
