/*
 * Works out where a window's frame belongs and moves it there. The placeWindow() that takes a
 * widget turns it into a Placement and hands that to the other overload, which gets the rectangle
 * from placedFrame(): first placed as asked, then pushed onto the available area. The rectangle
 * functions touch no window. Under Wayland both overloads return without doing anything.
 */
#include "exui/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace exui {
namespace {

QRect placedAsAsked(QSize frame, const Placement& placement, const QRect& available) {
    QRect place(QPoint(), frame);
    const QRect& over = placement.over;
    switch (placement.how) {
        case Placing::centred:
            place.moveCenter(over.center());
            break;
        case Placing::beside:
            place.moveTop(over.top());
            // QRect::right() is the last pixel inside, hence the + 1 when placing. With right() at
            // 499 and a frame 300 wide, the frame runs from 508 to 807, and 499 + 8 + 300 = 807 is
            // what is compared.
            if (over.right() + kBesideGap + frame.width() <= available.right())
                place.moveLeft(over.right() + 1 + kBesideGap);
            else if (over.left() - kBesideGap - frame.width() >= available.left())
                place.moveRight(over.left() - 1 - kBesideGap);
            else {
                // No room on either side: on the side with more, against the
                // screen's edge, below the window's caption bar.
                const int right = available.right() - over.right();
                const int left = over.left() - available.left();
                place.moveTop(over.top() + kKeptCaption + kBesideGap);
                if (right >= left)
                    place.moveRight(available.right());
                else
                    place.moveLeft(available.left());
            }
            break;
        case Placing::cascaded: {
            // As many steps as the window's height holds below its caption
            // bar, then from the first again.
            const int room = over.height() - placement.clearTop - frame.height();
            // With 170 pixels of room there are 170 / 28 + 1 = 7 steps, so slot 7 starts again at
            // step 0. The minimum of 1 covers a frame taller than the room and keeps the remainder
            // below defined.
            const int steps = std::max(1, room / kCascadeStep + 1);
            const int step = std::max(0, placement.slot) % steps;
            place.moveTopLeft(over.topLeft() +
                              QPoint(kCascadeStep + step * kCascadeStep,
                                     placement.clearTop + kBesideGap + step * kCascadeStep));
            break;
        }
    }
    return place;
}

bool placesItsOwnWindows() {
    // Wayland's compositor places windows; a client cannot.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

QRect keptOnScreen(QRect frame, const QRect& available) {
    // No screen is known, so there is nothing to keep the frame on.
    if (available.isEmpty()) return frame;
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow; a frame wider than the area thus lands on its left edge.
    frame.moveLeft(std::clamp(frame.left(), available.left(),
                              std::max(available.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - frame.height())));
    return frame;
}

QRect placedFrame(QSize frame, const Placement& placement, const QRect& available) {
    return keptOnScreen(placedAsAsked(frame, placement, available), available);
}

void placeWindow(QWidget& window, const Placement& placement) {
    if (!placesItsOwnWindows()) return;
    const QScreen* screen = window.screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    // Frameless or framed alike: the frame is what is placed, its size the
    // window's with the frame the window manager gave it, if any yet.
    const QSize frameMargins = window.frameGeometry().size() - window.size();
    const QRect frame = placedFrame(window.size() + frameMargins, placement, available);
    // QWidget::move() takes the frame's corner, not that of the contents.
    window.move(frame.topLeft());
}

void placeWhereItFits(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const QSize room = screen->availableGeometry().size();
    // Centring goes through keptOnScreen(): a window too tall only is still centred across, with
    // its top at the area's top.
    if (window.width() > room.width() || window.height() > room.height())
        placeWindow(window, nullptr);
}

void placeWindow(QWidget& window, const QWidget* over, Placing how) {
    if (!placesItsOwnWindows()) return;
    const QWidget* from = over != nullptr ? over->window() : nullptr;
    // Must precede the placing, which reads the available area from the window's screen.
    if (from != nullptr && from->screen() != nullptr && from->screen() != window.screen())
        window.setScreen(from->screen());
    Placement placement;
    placement.how = from != nullptr ? how : Placing::centred;
    if (from != nullptr)
        placement.over = from->frameGeometry();
    else if (const QScreen* screen = window.screen())
        placement.over = screen->availableGeometry();
    placeWindow(window, placement);
}

}  // namespace exui
