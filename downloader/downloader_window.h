// The downloader's one window, 下载窗口: a narrow strip that shows one download.
#pragma once

#include "exui/skin_window.h"

namespace downloader {

class DownloaderWindow : public exui::SkinWindow {
    Q_OBJECT
public:
    DownloaderWindow();
};

}  // namespace downloader
