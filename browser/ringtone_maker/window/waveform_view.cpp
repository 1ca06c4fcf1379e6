/*
 * Draws a song's wave with a selection between two handles, and lets the mouse, the keys and a
 * screen reader move them. Positions are kept in frames: first_ and shown_ say which part is
 * visible, and xAt and frameAt convert to pixels and back. Keys and drags go through moveHandle to
 * setSelection, which enforces the limits and tells the owner; a screen reader's handle calls
 * setSelection directly. Zooming, the wheel and the scroll bar end in scrollTo, which limits
 * first_ and brings the bar into line. setSong comes first, since without a song there is only a
 * background.
 */
#include "browser/ringtone_maker/window/waveform_view.h"

#include "maker/beats.h"
#include "maker/time_text.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace shell {

namespace {

constexpr int kGrab = 6;  // pixels either side of a handle that take it

// The ruler's step: a round number of seconds that leaves room for a label.
double rulerStep(double secondsShown, int width) {
    // A step fits when its labels, at 70 pixels each, stay within the width. For 30 seconds over
    // 700 pixels, step 2 needs 15 * 70 = 1050 and fails, while step 5 needs 6 * 70 = 420 and is
    // taken.
    const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
    for (double step : steps)
        if (secondsShown / step * 70 <= width) return step;
    return 1200;
}

// The x of a frame, with frames [first, first + count) over `width` pixels.
int xAt(int64_t frame, int64_t first, int64_t count, int width) {
    // Floor, not a plain cast, so a frame just left of the view gets -1 and not 0. Count must not
    // be zero. With first 100, count 400 and width 200, frame 300 lies at 200 * 200 / 400 = 100.
    return int(std::floor(double(frame - first) * width / double(count)));
}

// Zoomed in past the pyramid's buckets, the columns come from the samples.
std::vector<maker::Waveform::Span> sampleColumns(const maker::Song& song, int64_t first,
                                                 int64_t count, int width) {
    // Columns skipped below keep the default span. Frame numbers index the samples directly, so
    // this suits only a song whose samples are kept from frame 0 on; paintEvent checks that before
    // calling.
    std::vector<maker::Waveform::Span> out(static_cast<size_t>(width));
    const int n = song.channels;
    for (int x = 0; x < width; ++x) {
        const int64_t from = first + int64_t(double(x) * double(count) / width);
        // A column covers at least one frame, even with fewer frames than pixels: for 100 frames
        // over 200 pixels, column 0 would run from 0 to 0 and is widened to 0 to 1. Without that,
        // minmax_element would get an empty range and its result could not be read.
        const int64_t to =
            std::max(from + 1, first + int64_t(double(x + 1) * double(count) / width));
        if (from < 0 || to > song.keptFrames()) continue;
        // The channels of a frame lie side by side, so one column's low and high are taken over
        // all channels together.
        const auto begin = song.samples.begin() + from * n, end = song.samples.begin() + to * n;
        const auto [low, high] = std::minmax_element(begin, end);
        out[size_t(x)] = {*low, *high};
    }
    return out;
}

}  // namespace

namespace {

// The shell links none of the maker: its times, by the maker's rate.
double secondsOf(int64_t frame) { return double(frame) / maker::kSampleRate; }
// Clamping before rounding keeps a huge value from overflowing the integer, and infinity or NaN
// gives 0. The song's own length is applied later, by setSelection.
int64_t framesOf(double seconds) {
    return std::isfinite(seconds)
               ? int64_t(std::llround(std::clamp(seconds, 0.0, 1e6) * maker::kSampleRate))
               : 0;
}

}  // namespace

// A handle as a screen reader sees it: a slider of the view, named, whose
// value is the handle's time in seconds (its text the time as mm:ss.mmm).
class HandleAccessible : public QAccessibleInterface, public QAccessibleValueInterface {
public:
    // Holds no position of its own: each question is answered from the view's present state, so
    // nothing here has to be updated when a handle moves or the view scrolls.
    HandleAccessible(WaveformView* view, WaveformView::Handle handle)
        : view_(view), handle_(handle) {}

    bool isValid() const override { return view_ != nullptr; }
    // A handle is not a QObject, so Qt cannot look it up by one. That is why the view registers
    // these objects itself and hands them out through handleAccessible.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_->window()->windowHandle(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return handle_ == WaveformView::Handle::start ? QStringLiteral("开始手柄")
                                                          : QStringLiteral("结束手柄");
        if (t == QAccessible::Value) return timeText(frame());
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // In screen coordinates, ten pixels wide around the handle's line and as tall as the view. For
    // a handle scrolled out of sight it lies beside the view.
    QRect rect() const override {
        const int x = xAt(frame(), view_->firstShown(), view_->shownFrames(), view_->width());
        return QRect(view_->mapToGlobal(QPoint(x - 5, 0)), QSize(10, view_->height()));
    }
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        // Keyboard focus belongs to the view as a whole; handle_ in the view says which of the two
        // handles has it.
        state.focused = view_->hasFocus() && view_->focusedHandle() == handle_;
        state.invisible = !view_->isVisible();
        return state;
    }
    // Qt asks here for the value interface. Without this answer a screen reader could read the
    // handle's text but not its range, nor set it.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : nullptr;
    }

    QVariant currentValue() const override { return secondsOf(frame()); }
    // Goes to setSelection and not to moveHandle, so the time is not snapped to a beat and
    // onHandleMoved is not called. A value that is no number reads as 0.
    void setCurrentValue(const QVariant& value) override {
        maker::Selection s = view_->selection();
        (handle_ == WaveformView::Handle::start ? s.start : s.end) = framesOf(value.toDouble());
        view_->setSelection(s);
    }
    QVariant maximumValue() const override { return secondsOf(view_->songFrames()); }
    QVariant minimumValue() const override { return 0.0; }
    // The same tenth of a second that an arrow key moves a handle.
    QVariant minimumStepSize() const override { return 0.1; }

private:
    int64_t frame() const {
        return handle_ == WaveformView::Handle::start ? view_->selection().start
                                                      : view_->selection().end;
    }

    WaveformView* view_;
    WaveformView::Handle handle_;
};

namespace {

// The view as a screen reader sees it: its handles, then its scroll bar.
class WaveformAccessible : public QAccessibleWidget {
public:
    explicit WaveformAccessible(WaveformView* view) : QAccessibleWidget(view) {}

    // The two handles take indexes 0 and 1, and the widget's own children follow, moved up by two.
    // child and indexOfChild have to keep to the same shift.
    int childCount() const override { return 2 + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return view()->handleAccessible(WaveformView::Handle::start);
        if (index == 1) return view()->handleAccessible(WaveformView::Handle::end);
        return QAccessibleWidget::child(index - 2);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == view()->handleAccessible(WaveformView::Handle::start)) return 0;
        if (child == view()->handleAccessible(WaveformView::Handle::end)) return 1;
        const int index = QAccessibleWidget::indexOfChild(child);
        // Not found stays -1. Shifted like the others it would become 1, the index of the end
        // handle.
        return index < 0 ? index : index + 2;
    }

private:
    WaveformView* view() const { return static_cast<WaveformView*>(widget()); }
};

// Qt may ask this about any object; null leaves the others to other factories. It is also what
// makes the static_cast in WaveformAccessible::view valid.
QAccessibleInterface* waveformAccessible(const QString&, QObject* object) {
    if (auto* view = qobject_cast<WaveformView*>(object)) return new WaveformAccessible(view);
    return nullptr;
}

}  // namespace

// Ticks stand on whole multiples of the step, not at the left edge, so they travel with the song
// when it scrolls. With 30 seconds shown from 3.2 over 700 pixels, the step is 5 and the marks are
// 5, 10, 15, 20, 25 and 30. An empty view or width gives no marks, which also avoids dividing by
// zero.
std::vector<RulerMark> rulerMarks(int64_t first, int64_t count, int width,
                                  const QFontMetrics& metrics) {
    std::vector<RulerMark> marks;
    if (count <= 0 || width <= 0) return marks;
    const double seconds = double(count) / maker::kSampleRate;
    const double step = rulerStep(seconds, width);
    const double firstSecond = double(first) / maker::kSampleRate;
    for (double t = std::ceil(firstSecond / step) * step; t <= firstSecond + seconds; t += step) {
        const int x = xAt(int64_t(std::llround(t * maker::kSampleRate)), first, count, width);
        // Rounded, because adding 0.1 again and again drifts: 0.29999 cut short would be labelled
        // 0.2. A time of 65.3 seconds gives 65300 and the label 1:05.3.
        const int64_t ms = std::llround(t * 1000);
        const QString label = step < 1 ? QStringLiteral("%1:%2.%3")
                                             .arg(ms / 60000)
                                             .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                                             .arg(ms % 1000 / 100)
                                       : QStringLiteral("%1:%2")
                                             .arg(ms / 60000)
                                             .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
        // A label near the right edge is drawn left of its tick, whole.
        const int labelWidth = metrics.horizontalAdvance(label);
        // With width 700, a tick at 690 and a label 25 wide, 717 is too far, so the label starts
        // at 663.
        const int labelX = x + 2 + labelWidth <= width ? x + 2 : x - 2 - labelWidth;
        marks.push_back({x, label, QRect(labelX, 0, labelWidth, metrics.height())});
    }
    return marks;
}

// A negative frame reads as zero. Minutes are not carried into hours: 3725250 ms is 62:05.250.
QString timeText(int64_t frame) {
    const int64_t ms =
        std::llround(double(std::max<int64_t>(frame, 0)) * 1000 / maker::kSampleRate);
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Returns -1 for text that cannot be read, since 0 is a proper time; callers have to test for it
// before using the result.
int64_t framesOfTimeText(const QString& text) {
    // The command's grammar: seconds or minutes and seconds, nothing else.
    const auto seconds = maker::secondsOfTimeText(text.toStdString());
    return seconds ? maker::framesOf(*seconds, maker::kSampleRate) : -1;
}

// Both kinds of event the view sends, focus and value change, go through this pointer, so another
// function can be put in Qt's place.
void (*WaveformView::accessibilityUpdate)(QAccessibleEvent*) = QAccessible::updateAccessibility;

WaveformView::WaveformView(QWidget* parent)
    : QWidget(parent), scroll_(new QScrollBar(Qt::Horizontal, this)) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves have to arrive with no button held too, or the cursor could not change near a handle.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("波形"));
    // The static makes the factory go in once, however many views are created.
    static const bool factory = (QAccessible::installFactory(waveformAccessible), true);
    (void)factory;
    for (Handle handle : {Handle::start, Handle::end}) {
        const auto i = size_t(handle);
        handles_[i] = new HandleAccessible(this, handle);
        // Qt owns the interface from here on. The id is kept because the destructor has to remove
        // it through Qt and must not delete the object itself.
        handleIds_[i] = QAccessible::registerAccessibleInterface(handles_[i]);
    }
    scroll_->setAccessibleName(QStringLiteral("波形滚动条"));
    scroll_->setFocusPolicy(Qt::NoFocus);  // the keys move the handles; the wheel scrolls
    scroll_->hide();
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        // A value equal to first_ is the view's own position and needs no scrolling.
        if (value != int(first_)) scrollTo(value);
    });
}

WaveformView::~WaveformView() {
    for (const unsigned id : handleIds_) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* WaveformView::handleAccessible(Handle handle) const {
    return handles_[size_t(handle)];
}

void WaveformView::announce(Handle handle) {
    HandleAccessible* slider = handles_[size_t(handle)];
    QAccessibleValueChangeEvent event(slider, slider->currentValue());
    accessibilityUpdate(&event);
}

// The bar counts in frames: with 1000 frames and 400 shown it runs from 0 to 600, with a page of
// 400 and a step of 40.
void WaveformView::placeScrollBar() {
    const int64_t frames = song_ ? song_->frames : 0;
    const bool zoomed = song_ && shown_ < frames;
    // setRange and setValue may change the bar's value, and the signal would call scrollTo in the
    // middle of this update. It is blocked so that first_ alone decides.
    const QSignalBlocker quiet(scroll_);
    scroll_->setRange(0, int(std::max<int64_t>(frames - shown_, 0)));
    scroll_->setPageStep(int(std::max<int64_t>(shown_, 1)));
    scroll_->setSingleStep(int(std::max<int64_t>(shown_ / 10, 1)));
    scroll_->setValue(int(first_));
    const int height = scroll_->sizeHint().height();
    scroll_->setGeometry(0, this->height() - height, width(), height);
    // Showing or hiding the bar changes the height left for the wave, so the view is painted anew.
    if (zoomed != scroll_->isVisible()) {
        scroll_->setVisible(zoomed);
        update();
    }
}

void WaveformView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeScrollBar();
}

// Shows the whole song from its start. Only a pointer to `calls` is kept, so it has to live as
// long as the view may paint. Selection and playhead are not touched; the caller sets them for the
// new song afterwards.
void WaveformView::setSong(std::shared_ptr<const maker::Song> song,
                           const maker::ModuleCalls& calls) {
    song_ = std::move(song);
    calls_ = &calls;
    first_ = 0;
    // Never below 1, because shown_ is a divisor in xAt.
    shown_ = std::max<int64_t>(song_ ? song_->frames : 1, 1);
    placeScrollBar();
    update();
}

// Start is limited first, leaving room for the shortest selection, then end is pushed behind it.
// Were kShortestFrames 100, then 950 to 960 in a song of 1000 frames would become 900 to 1000. A
// song shorter than kShortestFrames is selected whole.
void WaveformView::setSelection(maker::Selection selection) {
    const int64_t frames = song_ ? song_->frames : 0;
    const int64_t shortest = std::min(kShortestFrames, frames);
    selection.start =
        std::clamp<int64_t>(selection.start, 0, std::max<int64_t>(frames - shortest, 0));
    selection.end = std::clamp<int64_t>(selection.end, selection.start + shortest, frames);
    // An unchanged selection calls nobody, so an owner that sets the same selection again from
    // onSelectionChanged does not start a loop.
    if (selection.start == selection_.start && selection.end == selection_.end) return;
    selection_ = selection;
    update();
    if (onSelectionChanged) onSelectionChanged();
}

// The handle is scrolled into view even when the view lacks keyboard focus, but a screen reader is
// told only when it has it.
void WaveformView::setFocusedHandle(Handle handle) {
    handle_ = handle;
    keepInView(handle == Handle::start ? selection_.start : selection_.end);
    update();
    if (hasFocus()) {
        QAccessibleEvent focus(handles_[size_t(handle)], QAccessible::Focus);
        accessibilityUpdate(&focus);
    }
}

void WaveformView::setSeamShown(bool shown) {
    if (seam_ == shown) return;
    seam_ = shown;
    update();
}

// A negative frame hides the line. The view does not scroll to follow the playhead.
void WaveformView::setPlayhead(int64_t frame) {
    if (frame == playhead_) return;
    playhead_ = frame;
    update();
}

int WaveformView::xOf(int64_t frame) const { return xAt(frame, first_, shown_, width()); }

// The reverse of xOf, up to rounding: with first_ 1000, shown_ 400 and width 200, x 50 gives 1100.
// It is not limited to the song, since a drag can leave the widget, so callers clamp the result
// where it matters.
int64_t WaveformView::frameAt(int x) const {
    return first_ + int64_t(std::llround(double(x) * double(shown_) / std::max(width(), 1)));
}

// When the whole song is shown the upper limit is 0, so first_ goes back to the start. A caller
// that changes shown_ has to do so before this call.
void WaveformView::scrollTo(int64_t first) {
    const int64_t frames = song_ ? song_->frames : 0;
    first_ = std::clamp<int64_t>(first, 0, std::max<int64_t>(frames - shown_, 0));
    placeScrollBar();
    update();
}

// A frame outside the view is brought to its middle; one on either edge counts as visible.
void WaveformView::keepInView(int64_t frame) {
    if (frame < first_ || frame > first_ + shown_) scrollTo(frame - shown_ / 2);
}

void WaveformView::zoom(double factor, int aroundX) {
    if (!song_) return;
    // Read before shown_ changes, so that the frame under the pointer stays there. With width 800,
    // 8000 frames shown from 0, factor 1.25 and x 400, the anchor is 4000, shown_ becomes 6400 and
    // first_ 4000 - 3200 = 800.
    const int64_t anchor = frameAt(aroundX);
    const int64_t shortest = std::max<int64_t>(width(), 1) * 4;  // 4 frames a pixel at most
    // A factor above 1 zooms in. The inner min lets a song shorter than the closest zoom be shown
    // whole and keeps the lower limit from passing the upper.
    shown_ =
        std::clamp<int64_t>(int64_t(double(shown_) / factor), std::min(shortest, song_->frames),
                            std::max<int64_t>(song_->frames, 1));
    scrollTo(anchor - int64_t(double(aroundX) * double(shown_) / std::max(width(), 1)));
}

// The steps run in order: snap to a beat if one is near enough, stop short of the other handle,
// then set the selection. The handles cannot cross here, and the other one stays where it is.
void WaveformView::moveHandle(int64_t to, bool snap) {
    if (snap && song_)
        if (const auto beat = maker::nearestBeat(song_->beats, to, kSnapFrames)) to = *beat;
    maker::Selection s = selection_;
    const int64_t frames = song_ ? song_->frames : 0;
    // The inner min keeps the upper limit from falling below 0 when the end lies close to the
    // song's start; the branch for the end does the same at the other side.
    if (handle_ == Handle::start)
        s.start = std::clamp<int64_t>(to, 0, s.end - std::min(kShortestFrames, s.end));
    else
        s.end =
            std::clamp<int64_t>(to, s.start + std::min(kShortestFrames, frames - s.start), frames);
    const maker::Selection before = selection_;
    setSelection(s);
    keepInView(to);
    // A handle already at its limit stays silent. onHandleMoved is called from here and not from
    // setSelection, so an owner can tell a move by key or drag from a selection set otherwise.
    if (selection_.start == before.start && selection_.end == before.end) return;
    announce(handle_);
    if (onHandleMoved) onHandleMoved();
}

// Painted back to front: selection, wave, beats, handles, seam, playhead, ruler. Later parts cover
// earlier ones, so the order matters.
void WaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(),
              h = height() - kRulerHeight - (scroll_->isVisible() ? scroll_->height() : 0);
    painter.fillRect(rect(), QColor(0x1d, 0x2b, 0x3a));
    if (!song_) return;
    // The selection behind the wave.
    const int a = xOf(selection_.start), b = xOf(selection_.end);
    painter.fillRect(QRect(QPoint(a, 0), QPoint(b, h - 1)), QColor(0x2f, 0x5d, 0x8f));
    // The wave: one line from low to high a column.
    const bool wholeKept = song_->keptStart == 0 && song_->keptFrames() == song_->frames;
    // Samples are read when a column covers fewer frames than a bucket and the whole song is kept;
    // otherwise the columns come from the prepared waveform through the module's calls.
    const auto columns = wholeKept && shown_ < int64_t(w) * maker::Waveform::kBucketFrames
                             ? sampleColumns(*song_, first_, shown_, w)
                             : calls_->waveformColumns(song_->waveform, first_, first_ + shown_, w);
    // Full scale reaches two pixels short of the edge. With h 204 the middle is 102, and a sample
    // of 16384 is drawn 50 pixels higher, at 52, since y grows downwards.
    const double middle = h / 2.0, scale = (h / 2.0 - 2) / 32768.0;
    for (int x = 0; x < w; ++x) {
        const auto span = columns[size_t(x)];
        const bool inside = x >= a && x < b;
        painter.setPen(inside ? QColor(0x9f, 0xe0, 0xff) : QColor(0x5b, 0x8a, 0xa8));
        painter.drawLine(x, int(middle - span.high * scale), x, int(middle - span.low * scale));
    }
    // The beats, as ticks along the wave's foot.
    painter.setPen(QColor(0xff, 0xff, 0xff, 0x70));
    const auto& beats = song_->beats;
    // The binary search needs the beats in rising order; it skips those left of the view, and the
    // loop stops at the first one past the right edge.
    for (auto at = std::lower_bound(beats.begin(), beats.end(), first_);
         at != beats.end() && *at <= first_ + shown_; ++at)
        painter.drawLine(xOf(*at), h - 7, xOf(*at), h - 1);
    // The handles; the focused one is thicker, with a grip.
    for (Handle handle : {Handle::start, Handle::end}) {
        const int x = handle == Handle::start ? a : b;
        const bool focused = handle == handle_ && hasFocus();
        painter.setPen(QPen(QColor(0xff, 0xc8, 0x3d), focused ? 3 : 1));
        painter.drawLine(x, 0, x, h - 1);
        painter.fillRect(QRect(x - 5, 0, 10, 10), QColor(0xff, 0xc8, 0x3d));
    }
    if (seam_) {
        // The seam: an arc from the end back over the selection to the start.
        painter.setPen(QPen(QColor(0xff, 0x6f, 0xb5), 2, Qt::DashLine));
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
        // ellipse.
        painter.drawArc(QRect(QPoint(a, 4), QPoint(b, 40)), 0, 180 * 16);
        // The word starts 40 pixels before the end handle, but never left of the start: with a at
        // 100 and b at 120 it starts at 100.
        painter.drawText(std::max(b - 40, a), 16, QStringLiteral("接缝"));
    }
    if (playhead_ >= 0) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawLine(xOf(playhead_), 0, xOf(playhead_), h - 1);
    }
    // The ruler.
    painter.fillRect(QRect(0, h, w, kRulerHeight), QColor(0xe8, 0xee, 0xf5));
    painter.setPen(QColor(0x33, 0x44, 0x55));
    QFont small = font();
    small.setPixelSize(10);
    // Set before rulerMarks is called, so that the labels are measured in the font they are drawn
    // in.
    painter.setFont(small);
    for (const RulerMark& mark : rulerMarks(first_, shown_, w, painter.fontMetrics())) {
        painter.drawLine(mark.tick, h, mark.tick, h + 4);
        painter.drawText(mark.box.left(), h + kRulerHeight - 4, mark.label);
    }
}

// Moves the handle named by handle_, by a tenth of a second or, with Shift, a whole one. Keys not
// handled here go on to QWidget, as do all keys while there is no song.
void WaveformView::keyPressEvent(QKeyEvent* event) {
    if (!song_) return QWidget::keyPressEvent(event);
    const int64_t at = handle_ == Handle::start ? selection_.start : selection_.end;
    const int64_t step =
        event->modifiers() & Qt::ShiftModifier ? maker::kSampleRate : maker::kSampleRate / 10;
    switch (event->key()) {
        case Qt::Key_Left:
            moveHandle(at - step);
            break;
        case Qt::Key_Right:
            moveHandle(at + step);
            break;
        // Home and End ask for the song's ends, and moveHandle limits them: Home on the end handle
        // stops at the shortest selection after the start.
        case Qt::Key_Home:
            moveHandle(0);
            break;
        case Qt::Key_End:
            moveHandle(song_->frames);
            break;
        case Qt::Key_Space:
            if (onPlayToggled) onPlayToggled();
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    event->accept();
}

bool WaveformView::focusNextPrevChild(bool next) {
    // Tab goes from the start handle to the end handle before it leaves.
    if (song_ && next && handle_ == Handle::start) {
        setFocusedHandle(Handle::end);
        return true;
    }
    // True tells Qt that the focus has been dealt with, so it stays in the view for one more
    // press.
    if (song_ && !next && handle_ == Handle::end) {
        setFocusedHandle(Handle::start);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

// Tab arrives on the start handle and Shift+Tab on the end one, so both are passed in either
// direction. Other reasons, such as a click, keep the handle as it was.
void WaveformView::focusInEvent(QFocusEvent* event) {
    if (event->reason() == Qt::TabFocusReason) handle_ = Handle::start;
    if (event->reason() == Qt::BacktabFocusReason) handle_ = Handle::end;
    QWidget::focusInEvent(event);
    update();
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
    if (!song_ || event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const int x = int(event->position().x());
    const int toStart = std::abs(x - xOf(selection_.start)),
              toEnd = std::abs(x - xOf(selection_.end));
    // At equal distance the start handle wins: with handles at 100 and 108, a press at 104 takes
    // the start.
    if (std::min(toStart, toEnd) <= kGrab) {
        handle_ = toStart <= toEnd ? Handle::start : Handle::end;
        dragging_ = true;
        update();
        return;
    }
    // A press away from both handles places the playhead. onPlayheadSet is called even when the
    // frame is the one already set.
    const int64_t frame = std::clamp<int64_t>(frameAt(x), 0, song_->frames);
    setPlayhead(frame);
    if (onPlayheadSet) onPlayheadSet(frame);
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    if (dragging_) {
        // Moves the handle picked at the press. Holding Alt turns snapping off, and it may be
        // pressed or let go during the drag.
        moveHandle(frameAt(x), !(event->modifiers() & Qt::AltModifier));
        return;
    }
    const bool near = song_ && std::min(std::abs(x - xOf(selection_.start)),
                                        std::abs(x - xOf(selection_.end))) <= kGrab;
    setCursor(near ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void WaveformView::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

// An angle of 120 is one notch of a common wheel and scrolls a tenth of what is shown: with 4000
// frames shown, a notch up goes back 400. With Ctrl it zooms by 1.25 or 0.8, whose product is 1,
// so a notch in and a notch out nearly cancel.
void WaveformView::wheelEvent(QWheelEvent* event) {
    if (!song_) return;
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier)
        zoom(delta > 0 ? 1.25 : 0.8, int(event->position().x()));
    else
        scrollTo(first_ - int64_t(double(delta) / 120 * double(shown_) / 10));
    event->accept();
}

}  // namespace shell
