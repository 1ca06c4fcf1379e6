#include "downloader/form/window_place.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>

namespace downloader {
namespace {

constexpr int kMargin = 24;
constexpr int kGap = 8;
constexpr int kColumnShift = 40;

}  // namespace

QScreen* quorvelScreen() {
    const QString named = qEnvironmentVariable(kScreenVariable);
    if (!named.isEmpty())
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == named) return screen;
    if (QScreen* underMouse = QGuiApplication::screenAt(QCursor::pos())) return underMouse;
    return QGuiApplication::primaryScreen();
}

QPoint slotPlace(const QRect& available, const QSize& window, int slot) {
    const int step = window.height() + kGap;
    const int rows = std::max(1, (available.height() - 2 * kMargin + kGap) / step);
    const int row = slot % rows;
    const int column = slot / rows;
    const int rightmost = std::max(available.left(), available.right() + 1 - window.width());
    const int x = std::min(available.left() + kMargin + column * kColumnShift, rightmost);
    return {x, available.top() + kMargin + row * step};
}

}  // namespace downloader
