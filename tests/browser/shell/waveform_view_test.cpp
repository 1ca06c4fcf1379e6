// The waveform's time ruler: every label lies whole within the view, beside
// its tick, the last one too (left of its tick at the right edge).
#include "browser/shell/waveform_view.h"

#include <QApplication>
#include <QTest>

class WaveformViewTest : public QObject {
    Q_OBJECT

private slots:
    void everyRulerLabelLiesWithinTheView_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("shownFrom");
        QTest::addColumn<double>("shownSeconds");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("last");
        // The maker window's view is 740 wide; its ruler's font is 10 px.
        QTest::newRow("a 3:35 song whole")
            << 215.0 << 0.0 << 215.0 << 740 << 10 << QStringLiteral("3:30");
        QTest::newRow("a larger font")
            << 215.0 << 0.0 << 215.0 << 740 << 16 << QStringLiteral("3:30");
        QTest::newRow("a tick on the edge")
            << 210.0 << 0.0 << 210.0 << 740 << 10 << QStringLiteral("3:30");
        QTest::newRow("zoomed in to tenths")
            << 215.0 << 100.0 << 2.52 << 740 << 10 << QStringLiteral("1:42.5");
        QTest::newRow("a narrow view")
            << 62.0 << 0.0 << 62.0 << 200 << 10 << QStringLiteral("1:00");
    }
    void everyRulerLabelLiesWithinTheView() {
        QFETCH(double, seconds);
        QFETCH(double, shownFrom);
        QFETCH(double, shownSeconds);
        QFETCH(int, width);
        QFETCH(int, pixels);
        QFETCH(QString, last);
        QVERIFY(shownFrom + shownSeconds <= seconds);
        shell::WaveformView view(nullptr);
        QFont font = view.font();
        font.setPixelSize(pixels);
        const auto marks = shell::rulerMarks(
            maker::frameAt(shownFrom), maker::frameAt(shownSeconds), width, QFontMetrics(font));
        QVERIFY(marks.size() >= 2);
        QCOMPARE(marks.back().label, last);
        for (const shell::RulerMark& mark : marks) {
            const QString where = mark.label + QStringLiteral(" at ") + QString::number(mark.tick);
            QVERIFY2(mark.box.left() >= 0 && mark.box.right() < width, qPrintable(where));
            QVERIFY2(mark.box.width() >= QFontMetrics(font).horizontalAdvance(mark.label),
                     qPrintable(where));
            // Beside its own tick: starting just right of it, or ending just left.
            QVERIFY2(mark.box.left() == mark.tick + 2 || mark.box.right() == mark.tick - 3,
                     qPrintable(where));
        }
    }
};

QTEST_MAIN(WaveformViewTest)
#include "waveform_view_test.moc"
