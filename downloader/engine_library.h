// The download engine, libXLDownload.so, loaded at run time: the library of
// the program's folder when the first of its functions is called, each
// function by its exported name at its own first call. The five functions of
// every engine are required; XLQueryTaskFilePath and XLSetLogSink are optional.
#pragma once

#include "engine/xldownload.h"
#include "platform/text.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace downloader {

class EngineLibrary {
public:
    static constexpr const char* kFileName = "libXLDownload.so";

    // fileName: the library's name in the program's folder.
    explicit EngineLibrary(std::string fileName = kFileName) : fileName_(std::move(fileName)) {}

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
    // xlNotImplemented when the engine lacks the function.
    [[nodiscard]] int32_t queryTaskFilePath(int32_t taskId, char16_t* path, int32_t capacity,
                                            int32_t* needed);

    // Hands the engine's log to sink; nothing when the engine lacks the function.
    void setLogSink(void (*sink)(const char* line, void* context), void* context);

private:
    // The function of that name, looked up at its first call.
    template <class Function>
    Function function(const char* name, Function& cache) {
        if (cache == nullptr) cache = reinterpret_cast<Function>(lookUp(name));
        return cache;
    }
    void* lookUp(const char* name);
    void* load();

    std::string fileName_;
    void* library_ = nullptr;
    std::string loadFailure_;  // why the library could not be opened
    decltype(&XLInitDownloadEngine) init_ = nullptr;
    decltype(&XLURLDownloadToFile) download_ = nullptr;
    decltype(&XLQueryTaskInfo) query_ = nullptr;
    decltype(&XLStopTask) stop_ = nullptr;
    decltype(&XLUninitDownloadEngine) uninit_ = nullptr;
    decltype(&XLQueryTaskFilePath) filePath_ = nullptr;
    bool filePathLookedUp_ = false;
};

}  // namespace downloader
