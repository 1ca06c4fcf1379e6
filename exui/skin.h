// The pack's look: fonts and the style sheet shared by every skinned window.
#pragma once

#include <QString>

class QApplication;

namespace exui {

// "微软雅黑" where installed, else the installed CJK sans-serif.
[[nodiscard]] QString uiFontFamily();

// Sets the application font, the pack's style sheet with its focus frames,
// the program's icon for every window, and Qt's own texts in the system's
// language (Chinese where Qt has no translation for it).
void applySkin(QApplication& app);

}  // namespace exui
