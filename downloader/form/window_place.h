// Where the Download window opens: on the screen of Quorvel's window, in the
// place of its slot among the open Download windows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>

#include <optional>

namespace downloader {

// The environment variable in which Quorvel names the screen of its window
// when it starts Download.
inline constexpr const char* kScreenVariable = "QUORVEL_SCREEN";

// The variable in which it tells where its window is on that screen: the
// frame as "x,y,width,height", in the screen's pixels from its top left corner.
inline constexpr const char* kWindowVariable = "QUORVEL_WINDOW";

// The frame of Quorvel's window that QUORVEL_WINDOW gives, on `screen`, in
// its logical coordinates; nothing when unset or not four numbers.
[[nodiscard]] std::optional<QRect> quorvelWindow(const QScreen& screen);

// The screen that QUORVEL_SCREEN names; else the one under the mouse; else
// the primary screen. Null only when there is no screen at all.
[[nodiscard]] QScreen* quorvelScreen();

// The place of a slot's window in a screen's free area: one window under the
// other down the left side, from a margin, so that none covers another; the
// slots that the height cannot hold start again at the top, moved right.
[[nodiscard]] QPoint slotPlace(const QRect& available, const QSize& window, int slot);

}  // namespace downloader
