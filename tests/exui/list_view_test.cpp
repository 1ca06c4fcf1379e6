// The widget pack's list, and calls made from another thread.
#include "exui/list_view.h"
#include "exui/controls.h"
#include "exui/qtext.h"
#include "exui/skin.h"
#include "exui/skin_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// A skinned window with two panels side by side, each with a list of the
// same rows on it: the pack's list on the left; on the right a plain tree
// widget set up as the pack's list sets itself up, drawn the way Qt draws
// a list that lets the skin show through it.
struct SkinnedLists {
    exui::SkinWindow window;
    exui::Panel* ourPanel;
    exui::Panel* plainPanel;
    exui::ListView* ours;
    QTreeWidget* plain;

    SkinnedLists() {
        window.setFixedSize(640, 360);
        ourPanel = new exui::Panel(&window, "left", {8, 32, 300, 320});
        plainPanel = new exui::Panel(&window, "right", {330, 32, 300, 320});
        ours = new exui::ListView(ourPanel, "ours", {3, 8, 290, 280});
        plain = new QTreeWidget(plainPanel);
        plain->setGeometry(3, 8, 290, 280);
        plain->setColumnCount(0);
        plain->setRootIsDecorated(false);
        plain->setUniformRowHeights(true);
        plain->setAlternatingRowColors(true);
        plain->setSelectionMode(QAbstractItemView::SingleSelection);
        plain->setSelectionBehavior(QAbstractItemView::SelectRows);
        plain->header()->setStretchLastSection(false);
        // Neither list takes the window's first focus, whose frame only the
        // pack's style would draw.
        ours->setFocusPolicy(Qt::NoFocus);
        plain->setFocusPolicy(Qt::NoFocus);
        const std::vector<std::pair<QString, int>> columns = {{QStringLiteral(" 歌曲名称"), 120},
                                                              {QStringLiteral(" 歌手"), 60},
                                                              {QStringLiteral(" 时长"), 60},
                                                              {QStringLiteral(" 下载地址"), 0}};
        for (const auto& [title, width] : columns) {
            ours->insertColumn(exui::gbk(title), width);
            const int column = plain->columnCount();
            plain->setColumnCount(column + 1);
            plain->headerItem()->setText(column, title);
            if (width > 0)
                plain->setColumnWidth(column, width);
            else
                plain->setColumnHidden(column, true);
        }
    }

    // 30 rows, more than the list shows, so that its scroll bar appears;
    // one name too long for its column.
    void fill() {
        std::vector<std::vector<platform::Text>> cells;
        for (int row = 1; row <= 30; ++row) {
            const QString name = row == 4 ? QStringLiteral("一首名字很长很长很长的铃声")
                                          : QStringLiteral("铃声 %1").arg(row);
            cells.push_back({exui::gbk(name), exui::gbk(QStringLiteral("歌手")),
                             platform::Text::fromGbkBytes("00:3" + std::to_string(row % 10)),
                             platform::Text::fromGbkBytes(std::to_string(row))});
        }
        ours->appendRows(30, 4, [&](int row, int column) -> const platform::Text& {
            return cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
        });
    }

    // The plain list takes the pack's list's rows, selection and scrolling.
    void mirror() {
        plain->clear();
        for (int row = 0; row < ours->topLevelItemCount(); ++row)
            plain->addTopLevelItem(ours->topLevelItem(row)->clone());
        if (ours->selectedRow() > 0)
            plain->setCurrentItem(plain->topLevelItem(ours->selectedRow() - 1));
        plain->setDisabled(!ours->isEnabled());
        plain->verticalScrollBar()->setValue(ours->verticalScrollBar()->value());
    }

    // Once every frame has been drawn: what the screen shows of each panel,
    // read when two grabs a round of events apart agree.
    std::pair<QImage, QImage> shown() {
        (void)QTest::qWaitFor([&] { return ours->viewport()->updatesEnabled(); }, 5000);
        QImage screen;
        (void)QTest::qWaitFor(
            [&] {
                const QImage previous = screen;
                screen = window.screen()->grabWindow(window.winId()).toImage();
                return !previous.isNull() && screen == previous;
            },
            5000);
        return {screen.copy(ourPanel->geometry()), screen.copy(plainPanel->geometry())};
    }
};

// The largest difference of a colour channel between two images of the same
// size; 256 for images of different sizes.
int strayOf(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int stray = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x)
            stray = std::max({stray, std::abs(qRed(l[x]) - qRed(r[x])),
                              std::abs(qGreen(l[x]) - qGreen(r[x])),
                              std::abs(qBlue(l[x]) - qBlue(r[x]))});
    }
    return stray;
}

}  // namespace

class ListViewTest : public QObject {
    Q_OBJECT

private slots:
    void cellsCountFromOneAndIgnoreMissingRows() {
        exui::ListView list(nullptr, "list", {0, 0, 300, 200});
        list.insertColumn("a", 50);
        list.insertColumn("b", 0);
        QVERIFY(list.isColumnHidden(1));
        QCOMPARE(list.appendRow(), 1);
        list.setCell(1, 2, "id");
        list.setCell(2, 1, "nowhere");
        list.setCell(1, 3, "nowhere");
        list.setCell(0, 1, "nowhere");
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.cell(1, 2), platform::Text("id"));
        QCOMPARE(list.cell(1, 1), platform::Text(""));
        QCOMPARE(list.selectedRow(), -1);
        list.selectRow(1);
        QCOMPARE(list.selectedRow(), 1);
        list.deleteAllRows();
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.selectedRow(), -1);
    }

    // Rows at once against the same rows one call at a time: lists that
    // begin empty, shorter and longer than the rows, and rows wider than the
    // list's columns.
    void rowsAtOnceLandAsRowsOneAtATimeDo_data() {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::newRow("empty list") << 0 << 4 << 2;
        QTest::newRow("fewer rows than given") << 2 << 3 << 2;
        QTest::newRow("more rows than given") << 5 << 2 << 2;
        QTest::newRow("cells past the last column") << 1 << 3 << 4;
        QTest::newRow("no rows") << 3 << 0 << 2;
    }
    void rowsAtOnceLandAsRowsOneAtATimeDo() {
        QFETCH(int, existing);
        QFETCH(int, count);
        QFETCH(int, columns);
        std::map<std::pair<int, int>, platform::Text> texts;
        for (int row = 1; row <= count; ++row)
            for (int column = 1; column <= columns; ++column)
                texts[{row, column}] =
                    platform::Text::fromGbkBytes(std::to_string(row * 10 + column));
        auto prepared = [&](exui::ListView& list) {
            list.insertColumn("a", 50);
            list.insertColumn("b", 0);
            for (int row = 1; row <= existing; ++row) {
                list.appendRow();
                list.setCell(row, 1, "old");
                list.setCell(row, 2, "old id");
            }
        };
        exui::ListView oneByOne(nullptr, "list", {0, 0, 300, 200});
        prepared(oneByOne);
        for (int row = 1; row <= count; ++row) {
            oneByOne.appendRow();
            for (int column = 1; column <= columns; ++column)
                oneByOne.setCell(row, column, texts[{row, column}]);
        }
        exui::ListView atOnce(nullptr, "list", {0, 0, 300, 200});
        prepared(atOnce);
        int inserted = 0;
        connect(atOnce.model(), &QAbstractItemModel::rowsInserted, this, [&] { ++inserted; });
        atOnce.appendRows(count, columns, [&](int row, int column) -> const platform::Text& {
            return texts.at({row, column});
        });
        QCOMPARE(inserted, count > 0 ? 1 : 0);
        QCOMPARE(atOnce.rowCount(), oneByOne.rowCount());
        for (int row = 1; row <= oneByOne.rowCount(); ++row)
            for (int column = 1; column <= 2; ++column)
                QCOMPARE(atOnce.cell(row, column), oneByOne.cell(row, column));
    }

    void aCutCellShowsItsWholeTextAsItsTooltip() {
        exui::ListView list(nullptr, "list", {0, 0, 300, 200});
        list.insertColumn("a", 40);
        list.insertColumn("b", 200);
        list.appendRow();
        const QString whole = QStringLiteral("一首名字很长很长的铃声");
        list.setCell(1, 1, exui::gbk(whole));
        list.setCell(1, 2, "short");
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        auto tooltipAt = [&](int column) {
            QToolTip::hideText();
            const QPoint place = list.visualRect(list.model()->index(0, column)).center();
            QHelpEvent help(QEvent::ToolTip, place, list.viewport()->mapToGlobal(place));
            QCoreApplication::sendEvent(list.viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tooltipAt(1), QString());
        QCOMPARE(tooltipAt(0), whole);
    }

    void thePlaceholderIsDrawnAndNeverARow() {
        exui::ListView list(nullptr, "list", {0, 0, 300, 200});
        list.insertColumn("a", 100);
        list.setPlaceholder(exui::gbk(QStringLiteral("正在载入铃声…")), true);
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.viewport()->cursor().shape(), Qt::BusyCursor);
        list.setPlaceholder("", false);
        QVERIFY(list.viewport()->cursor().shape() != Qt::BusyCursor);
        QCOMPARE(list.placeholder(), platform::Text());
    }

    void aRightClickSelectsTheRowThenRaisesTheMenuEvent() {
        exui::ListView list(nullptr, "list", {0, 0, 300, 200});
        list.insertColumn("a", 100);
        for (int i = 0; i < 3; ++i) list.appendRow();
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        int selectedWhenRaised = 0;
        list.onMenuEvent = [&](int, int) { selectedWhenRaised = list.selectedRow(); };
        const QRect second = list.visualItemRect(list.topLevelItem(1));
        QContextMenuEvent event(QContextMenuEvent::Mouse, second.center(),
                                list.viewport()->mapToGlobal(second.center()));
        QCoreApplication::sendEvent(list.viewport(), &event);
        QCOMPARE(selectedWhenRaised, 2);
    }

    void theMarkedRowIsBoldWithItsTextsUnchangedAndGoesWithItsRows() {
        exui::ListView list(nullptr, "list", {0, 0, 300, 200});
        list.insertColumn("a", 100);
        list.insertColumn("b", 0);
        for (int i = 1; i <= 3; ++i) {
            list.appendRow();
            list.setCell(i, 1, platform::Text::fromGbkBytes("song" + std::to_string(i)));
            list.setCell(i, 2, platform::Text::fromGbkBytes(std::to_string(i)));
        }
        auto bold = [&](int row, int column) {
            return list.topLevelItem(row - 1)->font(column).bold();
        };
        QCOMPARE(list.markedRow(), -1);
        list.setMarkedRow(2);
        QCOMPARE(list.markedRow(), 2);
        QVERIFY(bold(2, 0) && bold(2, 1) && !bold(1, 0) && !bold(3, 0));
        QVERIFY(!list.topLevelItem(1)->icon(0).isNull());
        QCOMPARE(list.cell(2, 1), platform::Text("song2"));
        QCOMPARE(list.cell(2, 2), platform::Text("2"));
        list.setMarkedRow(3);  // the mark moves
        QVERIFY(!bold(2, 0) && bold(3, 0) && list.topLevelItem(1)->icon(0).isNull());
        list.setMarkedRow(7);  // no such row: no mark
        QCOMPARE(list.markedRow(), -1);
        QVERIFY(!bold(3, 0));
        list.setMarkedRow(1);
        list.deleteAllRows();
        QCOMPARE(list.markedRow(), -1);
        list.appendRow();
        QVERIFY(!bold(1, 0));
    }

    void spaceAndEscapeGoToTheirHooksAndSpaceKeepsTheSelection() {
        exui::ListView list(nullptr, "list", {0, 0, 300, 200});
        list.insertColumn("a", 100);
        for (int i = 0; i < 3; ++i) list.appendRow();
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.selectRow(2);
        std::vector<char> keys;
        QTest::keyClick(&list, Qt::Key_Space);  // no hooks yet: Qt's own keys
        list.onPlayKey = [&] { keys.push_back('p'); };
        list.onStopKey = [&] { keys.push_back('s'); };
        QTest::keyClick(&list, Qt::Key_Space);
        QTest::keyClick(&list, Qt::Key_Escape);
        QCOMPARE(list.selectedRow(), 2);
        QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);  // not ours
        QCOMPARE(keys, (std::vector<char>{'p', 's'}));
    }

    // The list draws the skin behind its rows itself, from an image kept
    // between frames: what the screen shows must be what Qt shows of a
    // plain list over the same skin, after each change that the kept
    // images have to follow; with the skin's white list, and with a list
    // that the panel shows through.
    void theListShowsTheSkinBehindItAsAPlainListDoes_data() {
        QTest::addColumn<QString>("sheet");
        // How far a colour may stray: the white over the panel's gradient
        // may round to the next level where Qt blends it in a span of
        // another length.
        QTest::addColumn<int>("tolerance");
        QTest::newRow("the skin's list") << QString() << 0;
        QTest::newRow("a list the panel shows through")
            << QStringLiteral("QTreeView { background: rgba(255, 255, 255, 90); }") << 1;
    }
    void theListShowsTheSkinBehindItAsAPlainListDoes() {
        QFETCH(QString, sheet);
        QFETCH(int, tolerance);
        exui::applySkin(*qApp);
        SkinnedLists lists;
        lists.window.setStyleSheet(lists.window.styleSheet() + sheet);
        lists.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lists.window));
        lists.fill();
        lists.ours->selectRow(3);
        lists.ours->setMarkedRow(2);
        const std::vector<std::pair<const char*, std::function<void()>>> steps = {
            {"filled", [] {}},
            {"scrolled", [&] { lists.ours->verticalScrollBar()->setValue(6); }},
            {"scrolled to the end",
             [&] {
                 lists.ours->verticalScrollBar()->setValue(
                     lists.ours->verticalScrollBar()->maximum());
             }},
            {"busy", [&] { lists.ours->setDisabledState(true); }},
            {"no longer busy", [&] { lists.ours->setDisabledState(false); }},
            {"the panel resized (its gradient stretched)",
             [&] {
                 lists.ourPanel->resize(300, 640);
                 lists.plainPanel->resize(300, 640);
             }},
            {"the list moved on its panel",
             [&] {
                 lists.ours->move(5, 12);
                 lists.plain->move(5, 12);
             }},
            {"emptied", [&] { lists.ours->deleteAllRows(); }},
            {"filled again", [&] { lists.fill(); }},
        };
        for (const auto& [step, change] : steps) {
            change();
            lists.mirror();
            const auto [ours, plain] = lists.shown();
            if (strayOf(ours, plain) > tolerance) {
                ours.save(QDir::temp().filePath(QStringLiteral("list_ours.png")));
                plain.save(QDir::temp().filePath(QStringLiteral("list_plain.png")));
            }
            QVERIFY2(strayOf(ours, plain) <= tolerance, step);
        }
    }

    // A frame of the list repaints the list alone: the panel under it and
    // the window are not drawn again where the rows and the scroll bar are.
    void aFillRepaintsNeitherThePanelNorTheWindowUnderTheRows() {
        exui::applySkin(*qApp);
        SkinnedLists lists;
        lists.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lists.window));
        (void)lists.shown();
        struct Painted : QObject {
            QRegion region;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } panel, window;
        lists.ourPanel->installEventFilter(&panel);
        lists.window.installEventFilter(&window);
        lists.fill();
        (void)lists.shown();
        QVERIFY(lists.ours->verticalScrollBar()->isVisible());
        for (QWidget* part :
             {lists.ours->viewport(), static_cast<QWidget*>(lists.ours->verticalScrollBar())}) {
            const QRect onPanel(part->mapTo(lists.ourPanel, QPoint(0, 0)), part->size());
            QVERIFY2(!panel.region.intersects(onPanel), qPrintable(part->objectName()));
            QVERIFY(!window.region.intersects(onPanel.translated(lists.ourPanel->pos())));
        }
    }
};

QTEST_MAIN(ListViewTest)
#include "list_view_test.moc"
