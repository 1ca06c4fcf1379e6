/*
 * Works out where the window opens. quorvelScreen chooses the screen, and quorvelWindow reads a
 * frame relative to that screen; when it yields nothing, the window falls back on slotPlace, which
 * needs only the free area, the window's size and the slot number.
 */
#include "downloader/form/window_place.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <array>

namespace downloader {
namespace {

constexpr int kMargin = 24;
constexpr int kGap = 8;
constexpr int kColumnShift = 40;

}  // namespace

QScreen* quorvelScreen() {
    const QString named = qEnvironmentVariable(kScreenVariable);
    // A name that matches no present screen falls through to the mouse, just as an unset variable
    // does.
    if (!named.isEmpty())
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == named) return screen;
    if (QScreen* underMouse = QGuiApplication::screenAt(QCursor::pos())) return underMouse;
    return QGuiApplication::primaryScreen();
}

std::optional<QRect> quorvelWindow(const QScreen& screen) {
    // An unset variable splits into one empty part, so the count check rejects it too.
    const QStringList parts = qEnvironmentVariable(kWindowVariable).split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    std::array<int, 4> values{};
    for (size_t i = 0; i < values.size(); ++i) {
        bool number = false;
        values[i] = parts[static_cast<int>(i)].trimmed().toInt(&number);
        if (!number) return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    // With ratio 2 and a screen at (1920, 0), "200,100,800,600" becomes a 400 by 300 frame at
    // (2020, 50).
    const qreal ratio = screen.devicePixelRatio() > 0 ? screen.devicePixelRatio() : 1;
    const auto logical = [ratio](int pixels) { return qRound(pixels / ratio); };
    return QRect(screen.geometry().topLeft() + QPoint(logical(values[0]), logical(values[1])),
                 QSize(logical(values[2]), logical(values[3])));
}

QPoint slotPlace(const QRect& available, const QSize& window, int slot) {
    const int step = window.height() + kGap;
    // The last row needs no gap below it, so one is added back. A window 103 high in an area 1040
    // high gives 1000 / 111 = 9 rows; slot 10 is then row 1, column 1. At least one row keeps the
    // divisions below valid.
    const int rows = std::max(1, (available.height() - 2 * kMargin + kGap) / step);
    const int row = slot % rows;
    const int column = slot / rows;
    // Columns stop shifting at the right edge; a window wider than the area starts at its left.
    const int rightmost = std::max(available.left(), available.right() + 1 - window.width());
    const int x = std::min(available.left() + kMargin + column * kColumnShift, rightmost);
    return {x, available.top() + kMargin + row * step};
}

}  // namespace downloader
