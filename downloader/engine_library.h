// The download engine, libXLDownload.so, loaded at run time: the library when
// the first of its functions is called (the program's folder first), each
// function by its exported name at its own first call.
#pragma once

#include "platform/text.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace downloader {

class EngineLibrary {
public:
    static constexpr const char* kFileName = "libXLDownload.so";

    explicit EngineLibrary(platform::Text fileName = kFileName) : fileName_(std::move(fileName)) {}

    // Told when the library or one of its functions cannot be found; the
    // program then ends. The message names the library and the function.
    std::function<void(const platform::Text& message)> onMissing;

    [[nodiscard]] int32_t initDownloadEngine();
    [[nodiscard]] int32_t urlDownloadToFile(const char16_t* filePath, const char16_t* url,
                                            const char16_t* referrer, int32_t* taskId);
    [[nodiscard]] int32_t queryTaskInfo(int32_t taskId, int32_t* status, uint64_t* fileSize,
                                        uint64_t* receivedSize);
    void stopTask(int32_t taskId);
    void uninitDownloadEngine();

private:
    void* function(const char* name, void*& cache);

    platform::Text fileName_;
    void* library_ = nullptr;
    void* init_ = nullptr;
    void* download_ = nullptr;
    void* query_ = nullptr;
    void* stop_ = nullptr;
    void* uninit_ = nullptr;
};

}  // namespace downloader
