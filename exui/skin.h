// The pack's look: fonts and the style sheet shared by every skinned window.
#pragma once

#include <QString>

class QApplication;

namespace exui {

// "微软雅黑" where installed, else the installed CJK sans-serif.
[[nodiscard]] QString uiFontFamily();

// Sets the application font and the pack's style sheet.
void applySkin(QApplication& app);

}  // namespace exui
