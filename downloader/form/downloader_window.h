// The downloader's one window, 下载窗口: a narrow strip that shows one
// download. The form only: its session does the work.
#pragma once

#include "downloader/download_session.h"
#include "downloader/download_view.h"
#include "downloader/engine_library.h"
#include "downloader/window_slot.h"
#include "exui/controls.h"

#include <QProgressBar>
#include <QSoundEffect>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

namespace downloader {

class DownloaderWindow : public QWidget, public DownloadView {
    Q_OBJECT
public:
    DownloaderWindow();

    // The controls, by their form names.
    QTimer* pollTimer;             // 时钟1
    exui::Label* statusLine;       // 透明标签1
    exui::Label* speedLabel;       // 标签_下载速度
    exui::Label* progressLabel;    // 标签_当前进度
    exui::Label* fileSizeLabel;    // 标签_文件大小
    exui::Label* speedCaption;     // 标签4
    exui::Label* progressCaption;  // 标签3
    exui::Label* fileSizeCaption;  // 标签2
    exui::Button* closeButton;     // 超级按钮1
    exui::Label* titleLine;        // 标签1
    QProgressBar* progressBar;     // 进度条1

    EngineLibrary engine;
    DownloadSession session{engine, *this};

    // How the program ends; tests note the code instead.
    std::function<void(int)> endProgramWith;
    // How a stored file is shown on the desktop; tests note it instead.
    std::function<void(const std::filesystem::path&)> showFileWith;
    // The folder of the slots' lock files: the user's runtime folder,
    // $XDG_RUNTIME_DIR.
    std::filesystem::path slotFolder;

    // The view of the session.
    void showInPlace() override;
    void colourProgressBar() override;
    void setStatus(const platform::Text& text) override;
    void setSizes(const platform::Text& received, const platform::Text& fileSize) override;
    void setProgress(int percent) override;
    void setPollPeriod(int milliseconds) override;
    void wait(int milliseconds) override;
    void playSound(const std::filesystem::path& file) override;
    void showMessage(const platform::Text& text, const platform::Text& caption) override;
    [[nodiscard]] bool showCompletion(const platform::Text& text, const std::u16string& secondLine,
                                      const platform::Text& caption) override;
    void showInFolder(const std::filesystem::path& file) override;
    void endProgram(int code) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSoundEffect* sound_;
    // Taken when the window is first placed, held to the end of the program.
    std::optional<WindowSlot> slot_;
};

}  // namespace downloader
