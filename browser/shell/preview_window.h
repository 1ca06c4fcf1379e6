// The preview window 试听窗口: loaded hidden with the main window, shown by a
// preview with the song's player page, hidden again by a close request.
#pragma once

#include "exui/skin_window.h"

class QWebEngineView;

namespace shell {

class PreviewWindow : public exui::SkinWindow {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* owner);

    // 超文本浏览框1. The embedded web engine starts with the first preview,
    // not with the program: null until then.
    QWebEngineView* browser = nullptr;

    // The address property of the browser: writing it starts the load.
    void setAddress(const platform::Text& address);
    [[nodiscard]] platform::Text address() const;

    // Leaves the player page, hides the window and refuses the close.
    bool onPreviewCloseRequest();
};

}  // namespace shell
