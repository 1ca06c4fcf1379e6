// Where the Download window opens: on the screen of Quorvel's window, in the
// place of its slot among the open Download windows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>

namespace downloader {

// The environment variable in which Quorvel names the screen of its window
// when it starts Download.
inline constexpr const char* kScreenVariable = "QUORVEL_SCREEN";

// The screen that QUORVEL_SCREEN names; else the one under the mouse; else
// the primary screen. Null only when there is no screen at all.
[[nodiscard]] QScreen* quorvelScreen();

// The place of a slot's window in a screen's free area: one window under the
// other down the left side, from a margin, so that none covers another; the
// slots that the height cannot hold start again at the top, moved right.
[[nodiscard]] QPoint slotPlace(const QRect& available, const QSize& window, int slot);

}  // namespace downloader
