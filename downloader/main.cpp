// Download: fetches one file through the download engine and ends.
#include "downloader/downloader_window.h"
#include "exui/skin.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    exui::applySkin(app);
    downloader::DownloaderWindow window;
    window.show();
    return app.exec();
}
