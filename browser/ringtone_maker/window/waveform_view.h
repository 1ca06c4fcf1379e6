// The maker window's waveform: the whole song drawn from the pyramid, the
// selection between its start and end handles, the song's beats as ticks, a
// time ruler and the playhead. Mouse: drag a handle (it snaps to a beat
// within kSnapFrames; with Alt it moves freely), click to place the
// playhead, Ctrl+wheel zooms and the wheel scrolls. Keyboard: Tab goes from the start handle to
// the end handle (and on out of the view), ←/→ move the focused handle by
// 0.1 s, with Shift by 1 s, Home/End take it to the song's start or end,
// Space plays or stops the selection. Zoomed in, a scroll bar along the
// foot scrolls. For a screen reader the handles are two sliders of the
// view whose value is their time, told whenever the user moves one.
#pragma once

#include "maker/module.h"
#include "maker/song.h"

#include <QFontMetrics>
#include <QRect>
#include <QWidget>

class QAccessibleEvent;
class QAccessibleInterface;
class QScrollBar;

#include <functional>
#include <memory>
#include <vector>

namespace shell {

class HandleAccessible;

class WaveformView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRulerHeight = 18;
    // The shortest selection the handles leave: a ringtone is at least 1 s.
    static constexpr int64_t kShortestFrames = maker::kSampleRate;

    // A dragged handle snaps to a beat this near.
    static constexpr int64_t kSnapFrames = maker::kSampleRate * 80 / 1000;

    enum class Handle { start, end };

    explicit WaveformView(QWidget* parent);
    ~WaveformView() override;

    // The song and the maker's calls that read its waveform.
    void setSong(std::shared_ptr<const maker::Song> song, const maker::ModuleCalls& calls);
    [[nodiscard]] bool hasSong() const { return song_ != nullptr; }
    [[nodiscard]] int64_t songFrames() const { return song_ ? song_->frames : 0; }

    [[nodiscard]] maker::Selection selection() const { return selection_; }
    // Clamps to the song and keeps the start before the end.
    void setSelection(maker::Selection selection);
    [[nodiscard]] Handle focusedHandle() const { return handle_; }
    void setFocusedHandle(Handle handle);

    // While the ringing loop plays: the seam, where the end joins the start.
    void setSeamShown(bool shown);
    [[nodiscard]] bool seamShown() const { return seam_; }

    // The playhead, a frame of the song, or -1 for none.
    void setPlayhead(int64_t frame);
    [[nodiscard]] int64_t playhead() const { return playhead_; }

    // The frames shown: [first, first + count).
    [[nodiscard]] int64_t firstShown() const { return first_; }
    [[nodiscard]] int64_t shownFrames() const { return shown_; }
    void zoom(double factor, int aroundX);
    // Shown only while zoomed in: 波形滚动条.
    [[nodiscard]] QScrollBar* scrollBar() const { return scroll_; }
    // The handle's slider for a screen reader (its value: seconds).
    [[nodiscard]] QAccessibleInterface* handleAccessible(Handle handle) const;
    // Where the views' accessibility events go: QAccessible, which passes
    // them on only while a screen reader listens; tests hear them here.
    static void (*accessibilityUpdate)(QAccessibleEvent* event);

    // Any change of the selection; onHandleMoved only for the user's own
    // (a drag or a key), after onSelectionChanged.
    std::function<void()> onSelectionChanged;
    std::function<void()> onHandleMoved;
    std::function<void()> onPlayToggled;         // Space
    std::function<void(int64_t)> onPlayheadSet;  // a click

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] int xOf(int64_t frame) const;
    [[nodiscard]] int64_t frameAt(int x) const;
    void moveHandle(int64_t to, bool snap = false);
    void scrollTo(int64_t first);
    void keepInView(int64_t frame);
    // The scroll bar's range, page and place after a zoom or a scroll.
    void placeScrollBar();
    // Tells a screen reader the handle's new time.
    void announce(Handle handle);

    std::shared_ptr<const maker::Song> song_;
    const maker::ModuleCalls* calls_ = nullptr;
    maker::Selection selection_;
    Handle handle_ = Handle::start;
    int64_t playhead_ = -1;
    int64_t first_ = 0;
    int64_t shown_ = 1;
    bool dragging_ = false;
    bool seam_ = false;
    QScrollBar* scroll_;
    HandleAccessible* handles_[2];
    unsigned handleIds_[2];
};

// A mark of the time ruler: its tick's x, its label, and the box the label
// is drawn in (x across the view, y down from the ruler's top).
struct RulerMark {
    int tick = 0;
    QString label;
    QRect box;
};
// The ruler's marks for frames [first, first + count) over `width` pixels,
// the labels measured in `metrics`: each right of its tick, or left of it
// where the right edge leaves no room.
[[nodiscard]] std::vector<RulerMark> rulerMarks(int64_t first, int64_t count, int width,
                                                const QFontMetrics& metrics);

// "mm:ss.mmm" for a frame, and back (also seconds, "12.5", and "m:ss"); -1
// when the text is not a time.
[[nodiscard]] QString timeText(int64_t frame);
[[nodiscard]] int64_t framesOfTimeText(const QString& text);

}  // namespace shell
