// The pack's list as a screen reader reads it: the shown columns only,
// headers named without the captions' spaces, a row cell by cell from the
// left, and the cells the item view's focus and selection events name
// numbered among the shown ones.
#include "exui/list_view_accessible.h"

#include "exui/accessibility.h"
#include "exui/list_view.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace platform::literals;

namespace {

QString nameOf(QAccessibleInterface* accessible) {
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("(none)");
}

}  // namespace

class ListViewAccessibleTest : public QObject {
    Q_OBJECT

    // The song list's columns: name, singer, duration, play count, the id hidden.
    static void fill(exui::ListView& list) {
        list.insertColumn(" 歌曲名称"_gbk, 200);
        list.insertColumn(" 歌手"_gbk, 80);
        list.insertColumn(" 时长"_gbk, 70);
        list.insertColumn(" 试听次数"_gbk, 95);
        list.insertColumn(" 下载地址"_gbk, 0);
        const char* rows[][5] = {{"Let It Go", "Idina", "03:44", "12", "10001"},
                                 {"Yesterday", "Beatles", "02:05", "7", "10002"}};
        for (const auto& row : rows) {
            const int at = list.appendRow();
            for (int column = 0; column < 5; ++column)
                list.setCell(at, column + 1, platform::Text::fromGbkBytes(row[column]));
        }
    }

private slots:
    void initTestCase() { exui::installAccessibility(); }

    void theTableShowsTheShownColumnsOnly() {
        exui::ListView list(nullptr, "list", {0, 0, 500, 200});
        fill(list);
        list.show();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::Table);
        QAccessibleTableInterface* table = accessible->tableInterface();
        QVERIFY(table != nullptr);
        QCOMPARE(table->columnCount(), 4);
        QCOMPARE(table->rowCount(), 2);
        QStringList headers;
        for (int column = 0; column < table->columnCount(); ++column)
            headers << table->columnDescription(column);
        QCOMPARE(headers, QStringList({"歌曲名称", "歌手", "时长", "试听次数"}));
        QStringList second;
        for (int column = 0; column < table->columnCount(); ++column)
            second << nameOf(table->cellAt(1, column));
        QCOMPARE(second.join(QStringLiteral("，")), QStringLiteral("Yesterday，Beatles，02:05，7"));
        // The children: the headers, then row by row; each knows its number.
        QCOMPARE(accessible->childCount(), 12);
        QStringList children;
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface* child = accessible->child(i);
            QCOMPARE(accessible->indexOfChild(child), i);
            QCOMPARE(child->parent(), accessible);
            children << nameOf(child);
        }
        QVERIFY(!children.contains(QStringLiteral("10001")));
        QVERIFY(!children.contains(QStringLiteral("下载地址")));
        QCOMPARE(accessible->child(0)->role(), QAccessible::ColumnHeader);
        QAccessibleTableCellInterface* cell = accessible->child(6)->tableCellInterface();
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->rowIndex(), 0);
        QCOMPARE(cell->columnIndex(), 2);
        QCOMPARE(nameOf(cell->columnHeaderCells().value(0)), QStringLiteral("时长"));
        // Selecting a row through the table selects it in the list.
        QVERIFY(table->selectRow(1));
        QCOMPARE(list.selectedRow(), 2);
        QCOMPARE(table->selectedRows(), QList<int>{1});
        QVERIFY(accessible->child(8)->state().selected);
        // Rows going and coming: the cells are read afresh.
        list.deleteAllRows();
        QCOMPARE(accessible->childCount(), 4);
        (void)list.appendRow();
        list.setCell(1, 1, "Hello");
        QCOMPARE(nameOf(table->cellAt(0, 0)), QStringLiteral("Hello"));
    }

    void theViewsNumbersNameTheShownCells_data() {
        QTest::addColumn<int>("row");     // -1: the header
        QTest::addColumn<int>("column");  // of the model
        QTest::addColumn<int>("number");  // among the shown cells; -1: none
        QTest::newRow("the first header") << -1 << 0 << 0;
        QTest::newRow("the hidden column's header") << -1 << 4 << -1;
        QTest::newRow("the first row's name") << 0 << 0 << 4;
        QTest::newRow("the second row's singer") << 1 << 1 << 9;
        QTest::newRow("the second row's play count") << 1 << 3 << 11;
        QTest::newRow("the hidden id") << 1 << 4 << -1;
    }
    void theViewsNumbersNameTheShownCells() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, number);
        exui::ListView list(nullptr, "list", {0, 0, 500, 200});
        fill(list);
        // As the item view numbers a cell in its focus and selection
        // events: (row + 1) × every column + the column.
        const int viewNumber = (row + 1) * list.columnCount() + column;
        QCOMPARE(exui::shownCellNumber(list, viewNumber), number);
        if (number < 0) return;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
        const QString shown = row < 0 ? list.headerItem()->text(column).trimmed()
                                      : list.topLevelItem(row)->text(column);
        QCOMPARE(nameOf(accessible->child(number)), shown);
    }
};

QTEST_MAIN(ListViewAccessibleTest)
#include "list_view_accessible_test.moc"
