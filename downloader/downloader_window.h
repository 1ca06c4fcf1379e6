// The downloader's one window, 下载窗口: a narrow strip that shows one
// download, with the handlers that start the task, follow it and end.
#pragma once

#include "downloader/engine_library.h"
#include "exui/controls.h"
#include "platform/text.h"

#include <QProgressBar>
#include <QSoundEffect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace downloader {

// The text in UTF-16LE with its terminating NUL, or no bytes for the empty text.
[[nodiscard]] platform::ByteSet toWideText(const platform::Text& text);

class DownloaderWindow : public QWidget {
    Q_OBJECT
public:
    DownloaderWindow();

    // The controls, by their form names.
    QTimer* pollTimer;              // 时钟1
    exui::Label* statusLine;        // 透明标签1
    exui::Label* speedLabel;        // 标签_下载速度
    exui::Label* progressLabel;     // 标签_当前进度
    exui::Label* fileSizeLabel;     // 标签_文件大小
    exui::Label* speedCaption;      // 标签4
    exui::Label* progressCaption;   // 标签3
    exui::Label* fileSizeCaption;   // 标签2
    exui::Button* closeButton;      // 超级按钮1
    exui::Label* titleLine;         // 标签1
    QProgressBar* progressBar;      // 进度条1

    // The program-wide values.
    std::vector<platform::Text> commandArgs{2};
    int32_t taskId = 0;

    EngineLibrary engine;

    // How long each of the two waits of the start lasts.
    int startWaitMs = 1000;
    // Ends the program with an exit code.
    std::function<void(int)> endProgram;

    // programDir followed by "/data/down_voice.wav".
    [[nodiscard]] static platform::Text completionSoundFile();

    void onDownloaderWindowCreated(const std::vector<platform::Text>& arguments);
    void onPollTimer();
    void onCloseButtonClicked();
    void onDownloaderCloseRequest();

    // Sets the poll timer's period; 0 stops it.
    void setTimerPeriod(int milliseconds);

    [[nodiscard]] int32_t startDownloadTask(const platform::Text& targetPath,
                                            const platform::Text& sourceAddress,
                                            const platform::Text& referrer, int32_t& newTaskId);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QSoundEffect* sound_;
    QPoint dragOffset_;
};

}  // namespace downloader
