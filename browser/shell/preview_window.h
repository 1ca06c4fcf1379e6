// The preview window 试听窗口: loaded hidden with the main window, shown by a
// preview, hidden again by a close request.
#pragma once

#include "exui/skin_window.h"

namespace shell {

class PreviewWindow : public exui::SkinWindow {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* owner);
};

}  // namespace shell
