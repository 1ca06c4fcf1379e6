// The engine's C entry points over one engine per process.
#include "engine/engine.h"
#include "engine/utf16.h"
#include "engine/xldownload.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Held for the whole of each entry point that uses theEngine, so the engine cannot be destroyed in
// the middle of a call; calls from several threads therefore run one after another.
std::mutex engineMutex;
std::unique_ptr<engine::DownloadEngine> theEngine;

// The caller's log sink, apart from the engine's lock: a stop holds that
// while the engine's thread, which tells the sink, finishes the task.
std::mutex sinkMutex;
// The function and its context change and are read together under sinkMutex, so a line never
// reaches one sink with the context of another. A null function means lines are dropped.
void (*logSink)(const char*, void*) = nullptr;
void* logContext = nullptr;

void tellSink(std::string_view line) {
    std::lock_guard lock(sinkMutex);
    if (logSink == nullptr) return;
    // A string_view need not end in a null byte, so the line is copied to get one. The pointer
    // handed to the sink is valid only during the call.
    const std::string text(line);
    // Runs with sinkMutex held, so a sink must not call XLSetLogSink: the mutex is not recursive.
    logSink(text.c_str(), logContext);
}

}  // namespace

extern "C" {

int32_t XLInitDownloadEngine(void) {
    std::lock_guard lock(engineMutex);
    // A repeated call keeps the running engine and its tasks, and still returns 1.
    if (!theEngine) {
        engine::EngineOptions options;
        options.log = tellSink;
        theEngine = std::make_unique<engine::DownloadEngine>(std::move(options));
    }
    return 1;
}

int32_t XLURLDownloadToFile(const char16_t* filePath, const char16_t* url,
                            const char16_t* /*referrer*/, int32_t* taskId) {
    std::lock_guard lock(engineMutex);
    if (!theEngine) return xlNotInitialised;
    if (filePath == nullptr || url == nullptr || taskId == nullptr) return xlNullPointer;
    if (*filePath == u'\0' || *url == u'\0') return xlEmptyString;
    int32_t id = 0;
    const int32_t result =
        theEngine->createTask(engine::utf8FromUtf16(filePath), engine::utf8FromUtf16(url), id);
    // The caller's variable is written only on success; on a failure it keeps its old value.
    if (result == xlSuccess) *taskId = id;
    return result;
}

int32_t XLQueryTaskInfo(int32_t taskId, int32_t* status, uint64_t* fileSize,
                        uint64_t* receivedSize) {
    std::lock_guard lock(engineMutex);
    if (!theEngine) return xlNotInitialised;
    if (status == nullptr || fileSize == nullptr || receivedSize == nullptr) return xlNullPointer;
    engine::TaskInfo info{};
    const int32_t result = theEngine->query(taskId, info);
    if (result != xlSuccess) return result;
    *status = info.status;
    *fileSize = info.totalSize;
    *receivedSize = info.receivedSize;
    return xlSuccess;
}

void XLStopTask(int32_t taskId) {
    std::lock_guard lock(engineMutex);
    if (theEngine) theEngine->stop(taskId);
}

int32_t XLQueryTaskFilePath(int32_t taskId, char16_t* path, int32_t capacity, int32_t* needed) {
    std::lock_guard lock(engineMutex);
    if (!theEngine) return xlNotInitialised;
    std::string stored;
    const int32_t result = theEngine->storedPath(taskId, stored);
    if (result != xlSuccess) return result;
    // Checked after the task's state, so an unknown task is reported as such even when path is
    // null.
    if (path == nullptr) return xlInvalidArgument;
    const std::u16string wide = engine::utf16FromUtf8(stored);
    // Counts UTF-16 units with the terminator: "a.txt" needs 6, so a capacity of 5 copies nothing,
    // sets needed to 6 and returns xlOutOfMemory.
    const auto units = static_cast<int32_t>(wide.size() + 1);
    if (capacity < units) {
        if (needed != nullptr) *needed = units;
        return xlOutOfMemory;
    }
    std::copy(wide.begin(), wide.end(), path);
    path[wide.size()] = u'\0';
    if (needed != nullptr) *needed = units;
    return xlSuccess;
}

void XLSetLogSink(void (*sink)(const char* line, void* context), void* context) {
    // Waits for a line being told, so once this returns the former sink is no longer called and
    // its context may be freed.
    std::lock_guard lock(sinkMutex);
    logSink = sink;
    logContext = context;
}

void XLUninitDownloadEngine(void) {
    // Declared outside the locked block so that the engine is destroyed after engineMutex is
    // released. Calls arriving meanwhile find no engine instead of waiting for the shutdown.
    std::unique_ptr<engine::DownloadEngine> ending;
    {
        std::lock_guard lock(engineMutex);
        ending.swap(theEngine);
    }
}
}
