// The widget pack's list, and calls made from another thread.
#include "exui/list_view.h"
#include "exui/ui_thread.h"

#include <QContextMenuEvent>
#include <QTest>

#include <atomic>
#include <thread>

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
};

QTEST_MAIN(ListViewTest)
#include "list_view_test.moc"
