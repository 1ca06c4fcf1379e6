// Quorvel: browse the ringtone catalogue and hand songs to the downloader.
#include "browser/shell/main_window.h"
#include "exui/skin.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    exui::applySkin(app);
    shell::MainWindow window;
    window.show();
    return app.exec();
}
