// The widget pack's list, and calls made from another thread.
#include "exui/list_view.h"
#include "exui/qtext.h"
#include "exui/ui_thread.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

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

    void callsFromAWorkerLandInOrderAndInEffect() {
        exui::ListView list(nullptr, "list", {0, 0, 300, 200});
        list.insertColumn("a", 50);
        std::atomic<bool> done{false};
        std::vector<int> seenCounts;
        std::thread worker([&] {
            for (int i = 1; i <= 50; ++i) {
                list.appendRow();
                list.setCell(i, 1, platform::Text::fromGbkBytes(std::to_string(i)));
                // In effect on return: the row and its cell are there.
                seenCounts.push_back(list.rowCount());
            }
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
        worker.join();
        for (int i = 0; i < 50; ++i) QCOMPARE(seenCounts[static_cast<size_t>(i)], i + 1);
        for (int i = 1; i <= 50; ++i) QCOMPARE(list.cell(i, 1).bytes(), std::to_string(i));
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
        std::atomic<bool> done{false};
        std::thread worker([&] {
            atOnce.appendRows(count, columns, [&](int row, int column) -> const platform::Text& {
                return texts.at({row, column});
            });
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
        worker.join();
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
};

QTEST_MAIN(ListViewTest)
#include "list_view_test.moc"
