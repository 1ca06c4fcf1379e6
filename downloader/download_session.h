// One run of Download: reads its arguments, starts the engine and the task,
// follows the task until it completes or fails, and ends.
#pragma once

#include "downloader/download_view.h"
#include "downloader/engine_library.h"
#include "platform/text.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace downloader {

// The text in UTF-16LE with its terminating NUL, or no bytes for the empty text.
[[nodiscard]] platform::Bytes toWideText(const platform::Text& text);

// The sound of a completed download: data/down_voice.wav in the program folder.
[[nodiscard]] std::filesystem::path completionSoundFile();

class DownloadSession {
public:
    DownloadSession(EngineLibrary& engine, DownloadView& view) : engine_(engine), view_(view) {}

    // The program-wide values.
    std::vector<platform::Text> commandArgs{2};
    int32_t taskId = 0;
    // The path the task was asked to write.
    std::filesystem::path targetPath;

    // How long each of the two waits of the start lasts.
    int startWaitMs = 1000;

    // The window's handlers.
    void onDownloaderWindowCreated(const std::vector<platform::Text>& arguments);
    void onPollTimer();
    void onCloseButtonClicked();
    void onDownloaderCloseRequest();

    // Hands the task to the engine. The target path keeps the system's own
    // bytes; the address and the referrer are texts.
    [[nodiscard]] int32_t startDownloadTask(const std::filesystem::path& filePath,
                                            const platform::Text& sourceAddress,
                                            const platform::Text& referrer, int32_t& newTaskId);

    // The path the completed task's file was stored under, as the engine
    // tells it; the path asked for when the engine cannot tell.
    [[nodiscard]] std::filesystem::path storedFilePath();

private:
    EngineLibrary& engine_;
    DownloadView& view_;
};

}  // namespace downloader
