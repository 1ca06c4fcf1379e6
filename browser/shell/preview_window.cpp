#include "browser/shell/preview_window.h"

namespace shell {

PreviewWindow::PreviewWindow(QWidget* owner) : exui::SkinWindow(owner) {
    setObjectName(QStringLiteral("previewWindow"));
    setTitle("铃声试听");
    setSkinCaption("铃声试听");
    setGeometry(50, 50, 481, 106);
    setFixedSize(481, 106);
}

}  // namespace shell
