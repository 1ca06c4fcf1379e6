// A window title that is really empty. Qt writes the program's name where a
// window's title is empty; on X11 this takes the name off again.
#pragma once

class QWidget;

namespace exui {

// Call once the window is shown.
void clearWindowTitle(QWidget* window);

}  // namespace exui
