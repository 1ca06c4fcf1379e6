// Where a window of ours opens: over, beside or cascaded over the window it
// came from, never off the screen's available area. The geometry is pure;
// placeWindow() applies it on X11 and leaves a Wayland compositor to place
// windows itself.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace exui {

enum class Placing {
    centred,   // its middle over the middle of the window it came from
    beside,    // right of that window, top edges level; left of it where the right has no
               // room; where neither has, against the screen's edge on the side with more
               // room, below that window's caption bar
    cascaded,  // over that window below its caption bar, one step further for each slot
};

struct Placement {
    Placing how = Placing::centred;
    QRect over;        // the frame of the window it came from
    int slot = 0;      // cascaded: its slot among the windows cascaded there
    int clearTop = 0;  // cascaded: the top of `over` left uncovered (its caption bar)
};

// The caption's height that stays on the screen of a window larger than it.
inline constexpr int kKeptCaption = 26;
// The gap between a window and the one it opens beside; the cascade's step.
inline constexpr int kBesideGap = 8;
inline constexpr int kCascadeStep = 28;

// A frame of the size given, placed as asked, then kept on the available area.
[[nodiscard]] QRect placedFrame(QSize frame, const Placement& placement, const QRect& available);

// A frame moved onto the available area: wholly on it where it fits; else
// from the area's left (its caption's start and its title) and top, so that
// its caption bar can be taken to move it.
[[nodiscard]] QRect keptOnScreen(QRect frame, const QRect& available);

// Moves a window to its place with respect to `over` (its frame, on its
// screen), or on the middle of its own screen's available area when `over`
// is null. Only on X11 (and the offscreen platform): under Wayland the
// compositor places windows. Call before the window is shown.
void placeWindow(QWidget& window, const QWidget* over, Placing how = Placing::centred);

// A window that opens on its own (the main window): left to the window
// manager where it fits the screen's available area; larger than it, on
// the middle of it across and at its top, so that its caption is on it.
void placeWhereItFits(QWidget& window);

// The same for a frame given by another program (the cascade of Download's
// windows over Quorvel's), on the screen of `window`.
void placeWindow(QWidget& window, const Placement& placement);

}  // namespace exui
