#include "downloader/downloader_window.h"

namespace downloader {

DownloaderWindow::DownloaderWindow() {
    setObjectName(QString::fromUtf8(u8"下载窗口"));
    setFixedSize(554, 103);
    move(50, 50);
}

}  // namespace downloader
