// The waveform's time ruler: every label lies whole within the view, beside
// its tick, the last one too (left of its tick at the right edge). Its
// scroll bar, there only when zoomed in, and its handles as a screen reader
// hears them.
#include "browser/ringtone_maker/window/waveform_view.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

std::vector<maker::Waveform::Span> noColumns(const maker::Waveform&, int64_t, int64_t, int count) {
    return std::vector<maker::Waveform::Span>(size_t(count));
}

// A minute of silence, its samples not kept (the view draws from the calls).
std::shared_ptr<const maker::Song> minute() {
    auto song = std::make_shared<maker::Song>();
    song->channels = 2;
    song->frames = int64_t(maker::kSampleRate) * 60;
    return song;
}

// The value changes a screen reader is told of: the slider's name and value.
struct Told {
    QString name;
    double seconds;
};
std::vector<Told> told;
void hear(QAccessibleEvent* event) {
    if (event->type() != QAccessible::ValueChanged) return;
    auto* change = static_cast<QAccessibleValueChangeEvent*>(event);
    told.push_back(
        {event->accessibleInterface()->text(QAccessible::Name), change->value().toDouble()});
}

}  // namespace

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

    void theScrollBarIsThereOnlyWhenZoomedInAndScrolls() {
        maker::ModuleCalls calls{};
        calls.waveformColumns = noColumns;
        shell::WaveformView view(nullptr);
        view.resize(740, 164);
        view.setSong(minute(), calls);
        view.show();
        QScrollBar* bar = view.scrollBar();
        QCOMPARE(bar->accessibleName(), QStringLiteral("波形滚动条"));
        QVERIFY(!bar->isVisible());
        view.zoom(4, 0);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->pageStep(), int(view.shownFrames()));
        QCOMPARE(bar->maximum(), int(60 * maker::kSampleRate - view.shownFrames()));
        bar->setValue(bar->maximum());
        QCOMPARE(view.firstShown(), int64_t(bar->maximum()));
        // The wheel scrolls the view and the bar follows.
        QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        QVERIFY(view.firstShown() < int64_t(bar->maximum()));
        QCOMPARE(int64_t(bar->value()), view.firstShown());
        view.zoom(0.25, 0);
        QVERIFY(!bar->isVisible());
    }

    void aHandleMovedByKeyOrMouseTellsAScreenReaderItsTime() {
        maker::ModuleCalls calls{};
        calls.waveformColumns = noColumns;
        shell::WaveformView view(nullptr);
        view.resize(740, 164);
        view.setSong(minute(), calls);
        view.setSelection({maker::kSampleRate * 12, maker::kSampleRate * 42});
        view.show();
        told.clear();
        shell::WaveformView::accessibilityUpdate = hear;
        QTest::keyClick(&view, Qt::Key_Right);  // the start handle, 0.1 s on
        view.setFocusedHandle(shell::WaveformView::Handle::end);
        QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);  // the end, 1 s back
        // The end handle dragged by the mouse to 30 s (no beats to snap to).
        const auto xOf = [&](double seconds) {
            return int(std::floor((seconds * maker::kSampleRate - double(view.firstShown())) *
                                  view.width() / double(view.shownFrames())));
        };
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(xOf(41), 50));
        QTest::mouseMove(&view, QPoint(xOf(30), 50));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(xOf(30), 50));
        // Set by the program, not moved by the user: nothing is told.
        view.setSelection({maker::kSampleRate * 5, maker::kSampleRate * 35});
        shell::WaveformView::accessibilityUpdate = QAccessible::updateAccessibility;
        QCOMPARE(told.size(), size_t(3));
        QCOMPARE(told[0].name, QStringLiteral("开始手柄"));
        QCOMPARE(told[0].seconds, 12.1);
        QCOMPARE(told[1].name, QStringLiteral("结束手柄"));
        QCOMPARE(told[1].seconds, 41.0);
        QCOMPARE(told[2].name, QStringLiteral("结束手柄"));
        QVERIFY2(std::abs(told[2].seconds - 30) < 0.1,
                 qPrintable(QString::number(told[2].seconds)));
        // The handle reports its time as a slider's value and text.
        QAccessibleInterface* end = view.handleAccessible(shell::WaveformView::Handle::end);
        QCOMPARE(end->role(), QAccessible::Slider);
        QCOMPARE(end->text(QAccessible::Value), QStringLiteral("00:35.000"));
        QCOMPARE(end->valueInterface()->currentValue().toDouble(), 35.0);
        QCOMPARE(end->valueInterface()->maximumValue().toDouble(), 60.0);
        QCOMPARE(end->parent()->indexOfChild(end), 1);
    }
};

QTEST_MAIN(WaveformViewTest)
#include "waveform_view_test.moc"
