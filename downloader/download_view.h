// What a download session needs of the downloader's window. The form
// implements it over the widget pack; the tests, with a fake.
#pragma once

#include "platform/text.h"

#include <filesystem>
#include <string>

namespace downloader {

class DownloadView {
public:
    virtual ~DownloadView() = default;

    // Shows the window in its place: on the screen of Quorvel's window, in a
    // slot of its own among the Download windows that are open, so that no
    // two lie on top of each other.
    virtual void showInPlace() = 0;
    // Colours the progress bar green (red 0, green 128, blue 0).
    virtual void colourProgressBar() = 0;
    // The status line 透明标签1.
    virtual void setStatus(const platform::Text& text) = 0;
    // The received amount 标签_当前进度 and the file size 标签_文件大小.
    virtual void setSizes(const platform::Text& received, const platform::Text& fileSize) = 0;
    // The progress bar's position, 0 to 100.
    virtual void setProgress(int percent) = 0;
    // The period of the poll timer 时钟1; 0 stops it.
    virtual void setPollPeriod(int milliseconds) = 0;
    // Waits, the window painting and answering all the while.
    virtual void wait(int milliseconds) = 0;
    // Starts playing a WAV file once and returns at once; a missing file plays nothing.
    virtual void playSound(const std::filesystem::path& file) = 0;
    // A task-modal message box with an OK button and no icon, owned by no
    // window; returns once the user has closed it.
    virtual void showMessage(const platform::Text& text, const platform::Text& caption) = 0;
    // The completion box: a task-modal box owned by no window, no icon, with
    // the text over a second line (UTF-16, so that a file name GBK cannot
    // spell shows as it is), and the buttons OK and 打开所在文件夹. Returns
    // once the user has closed it: true when they asked to see the file.
    [[nodiscard]] virtual bool showCompletion(const platform::Text& text,
                                              const std::u16string& secondLine,
                                              const platform::Text& caption) = 0;
    // Shows the file in the desktop's file manager, or else opens its folder.
    virtual void showInFolder(const std::filesystem::path& file) = 0;
    // Ends the program with an exit code.
    virtual void endProgram(int code) = 0;
};

}  // namespace downloader
