/*
 * Sets the main window's object name, its fixed size and its two captions, both ending in the
 * maker's site address.
 */
#include "browser/shell/main_window.h"

#include "platform/settings.h"

namespace shell {

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("mainWindow"));
    setFixedSize(655, 572);
    const platform::Text maker = platform::setting(platform::Setting::makerSiteAddress);
    setTitle("Quorvel1.0 - Zentora(" + maker + ")");
    setSkinCaption("Quorvel库1.1 - Zentora(" + maker + ")");
}

}  // namespace shell
