// Where a window opens: the placement's geometry, case by case, on a
// 1366×768 screen at 1× and as Qt sees the same screen at 2× (683×384).
#include "exui/placement.h"

#include <QTest>

using exui::Placement;
using exui::Placing;

// Each row of the table gives an area, the window underneath, a slot and a size, with the exact
// rectangle expected. The rules checked after the comparison apply to every row, so a new row must
// satisfy them as well.
class PlacementTest : public QObject {
    Q_OBJECT

private slots:
    void aWindowOpensWhereItBelongs_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("how");
        QTest::addColumn<QRect>("over");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1366, 740);  // less a panel at the bottom
        const QRect main(200, 100, 655, 572);
        // The enum travels as an int, which a QTest column takes without a metatype declaration,
        // and is cast back in the test.
        const auto centred = static_cast<int>(Placing::centred);
        const auto beside = static_cast<int>(Placing::beside);
        const auto cascaded = static_cast<int>(Placing::cascaded);
        // Half a pixel goes to the right: 200 + (655 - 720) / 2 is 167.5 and gives 168. The top is
        // exact: 100 + (572 - 444) / 2 = 164.
        QTest::newRow("centred over the main window")
            << screen << centred << main << 0 << QSize(720, 444) << QRect(168, 164, 720, 444);
        QTest::newRow("centred, pushed back onto the screen at its left")
            << screen << centred << QRect(-300, 100, 655, 572) << 0 << QSize(760, 394)
            << QRect(0, 189, 760, 394);
        // Centring gives a top of 500 + 108 = 608, which would end at 964; the limit is 740 - 356
        // = 384.
        QTest::newRow("centred, pushed back up over the bottom panel")
            << screen << centred << QRect(300, 500, 655, 572) << 0 << QSize(520, 356)
            << QRect(368, 384, 520, 356);
        // A gap of 8 separates the two: 200 + 655 + 8 = 863, and 863 + 481 = 1344 is still within
        // 1366.
        QTest::newRow("beside, on the right where there is room")
            << screen << beside << main << 0 << QSize(481, 106) << QRect(863, 100, 481, 106);
        // The right side would end at 1355 + 8 + 481 = 1844, so the left is taken: 700 - 8 - 481 =
        // 211.
        QTest::newRow("beside, on the left where the right has none")
            << screen << beside << QRect(700, 100, 655, 572) << 0 << QSize(481, 106)
            << QRect(211, 100, 481, 106);
        // Both sides have 14 free and the tie goes right: 683 - 481 = 202. The windows now
        // overlap, so the top moves down by 34.
        QTest::newRow("beside, where neither side has room: right, below the caption")
            << QRect(0, 0, 683, 384) << beside << QRect(14, 0, 655, 572) << 0 << QSize(481, 106)
            << QRect(202, 34, 481, 106);
        // The left has 400 free and the right 311, both too few for 481; the window starts at the
        // left edge, 0.
        QTest::newRow("beside, where neither side has room: left, which has more")
            << screen << beside << QRect(400, 100, 655, 572) << 0 << QSize(481, 106)
            << QRect(0, 134, 481, 106);
        QTest::newRow("the first cascaded window, below the caption bar")
            << screen << cascaded << main << 0 << QSize(554, 103) << QRect(228, 134, 554, 103);
        QTest::newRow("the second, a step further")
            << screen << cascaded << main << 1 << QSize(554, 103) << QRect(256, 162, 554, 103);
        // 572 - 26 - 103 = 443 of room: 16 steps of 28, then from the first.
        QTest::newRow("past the window's height, from the first again")
            << screen << cascaded << main << 16 << QSize(554, 103) << QRect(228, 134, 554, 103);
        // One step in would be 928, but the last left edge that fits is 1366 - 554 = 812. The top
        // keeps its offset.
        QTest::newRow("cascaded over a window at the screen's right edge")
            << screen << cascaded << QRect(900, 100, 466, 300) << 0 << QSize(554, 103)
            << QRect(812, 134, 554, 103);
        QTest::newRow("at 2×: the main window larger than the screen keeps its caption")
            << QRect(0, 0, 683, 384) << centred << QRect(0, 0, 683, 384) << 0 << QSize(655, 572)
            << QRect(14, 0, 655, 572);
        QTest::newRow("at 2×: wider and higher than the screen, from its top left")
            << QRect(0, 0, 683, 384) << centred << QRect(0, 0, 683, 384) << 0 << QSize(760, 394)
            << QRect(0, 0, 760, 394);
        // The limits are 1366 + 1024 - 720 = 1670 and 24 + 744 - 444 = 324; centring gives 1790
        // and 428. Taking the area's size for its far edge would fail here.
        QTest::newRow("a screen that does not start at 0, 0")
            << QRect(1366, 24, 1024, 744) << centred << QRect(2000, 500, 300, 300) << 0
            << QSize(720, 444) << QRect(1670, 324, 720, 444);
    }
    void aWindowOpensWhereItBelongs() {
        QFETCH(QRect, available);
        QFETCH(int, how);
        QFETCH(QRect, over);
        QFETCH(int, slot);
        QFETCH(QSize, window);
        QFETCH(QRect, expected);
        Placement placement;
        placement.how = static_cast<Placing>(how);
        placement.over = over;
        placement.slot = slot;
        placement.clearTop = exui::kKeptCaption;
        const QRect placed = exui::placedFrame(window, placement, available);
        // This compares the size too: a window too large for the screen is moved, never shrunk.
        QCOMPARE(placed, expected);
        // Never off the available area: wholly on it where it fits, its
        // caption's start on it where it does not.
        if (window.width() <= available.width() && window.height() <= available.height())
            QVERIFY(available.contains(placed));
        else
            QVERIFY(available.contains(
                QRect(placed.topLeft(),
                      QSize(std::min(window.width(), available.width()), exui::kKeptCaption))));
        // The cascade leaves the caption bar of the window it lies over uncovered.
        if (placement.how == Placing::cascaded && available.contains(over))
            QVERIFY(placed.top() >= over.top() + exui::kKeptCaption);
    }
};

// Rectangle arithmetic needs no application object.
QTEST_APPLESS_MAIN(PlacementTest)
#include "placement_test.moc"
