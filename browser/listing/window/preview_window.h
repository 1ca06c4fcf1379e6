// The preview window 试听窗口: loaded hidden with the main window, shown by a
// preview with the song's player page, hidden again by a close request.
#pragma once

#include "exui/skin_window.h"

namespace shell {

class PreviewWindow : public exui::SkinWindow {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* owner);
    ~PreviewWindow() override;

    // 超文本浏览框1, a QWebEngineView from the web view's module. The
    // embedded web engine is made for a preview and let go when the window
    // is closed, with its page, its profile and its renderer process: null
    // before the first preview and while the window is hidden.
    QWidget* browser = nullptr;
    // Whether it has been placed beside the main window; the user moves it after.
    bool placed = false;

    // The address property of the browser: writing it starts the load while
    // the browser exists. It keeps the last address written.
    void setAddress(const platform::Text& address);
    [[nodiscard]] platform::Text address() const;

    // Leaves the player page, hides the window and refuses the close.
    bool onPreviewCloseRequest();

private:
    void releaseBrowser();
    platform::Text address_;
};

}  // namespace shell
