// A stand-in for libXLDownload.so with the same functions, which plays the
// statuses and sizes a test gives it and notes every call. Built a second
// time with FAKE_ENGINE_FIVE_ONLY as an engine that lacks the optional two.
#include "engine/utf16.h"
#include "engine/xldownload.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Step {
    int32_t result, status;
    uint64_t total, received;
};

// How XLQueryTaskFilePath answers.
enum StoredPathMode {
    honest = 0,
    alwaysTooSmall = 1,  // asks for more room than it is given, every time
    unterminated = 2,    // fills the whole buffer and leaves out the terminator
};

std::vector<Step> script;
size_t nextStep = 0;
int32_t initResult = 1;
int32_t createResult = 0;
std::string calls;
bool completed = false;
std::u16string storedPath;
int storedPathMode = honest;

constexpr int32_t kTaskId = 7;

std::string utf8Of(const char16_t* text) {
    return text == nullptr ? "(null)" : engine::utf8FromUtf16(text);
}

}  // namespace

extern "C" {

XL_EXPORT void fakeEngineReset(int32_t init, int32_t create) {
    script.clear();
    nextStep = 0;
    initResult = init;
    createResult = create;
    calls.clear();
    completed = false;
    storedPath.clear();
    storedPathMode = honest;
}

XL_EXPORT void fakeEngineAddStep(int32_t result, int32_t status, uint64_t total,
                                 uint64_t received) {
    script.push_back({result, status, total, received});
}

// The path that XLQueryTaskFilePath gives for the task once it has completed
// (empty: the path the task was created with), and how it answers.
XL_EXPORT void fakeEngineSetStoredPath(const char16_t* path, int mode) {
    storedPath = path;
    storedPathMode = mode;
}

XL_EXPORT const char* fakeEngineCalls() { return calls.c_str(); }

int32_t XLInitDownloadEngine(void) {
    calls += "init;";
    return initResult;
}

int32_t XLURLDownloadToFile(const char16_t* filePath, const char16_t* url, const char16_t* referrer,
                            int32_t* taskId) {
    calls += "create:" + utf8Of(filePath) + "|" + utf8Of(url) + "|" + utf8Of(referrer) + ";";
    if (createResult == 0) {
        *taskId = kTaskId;
        if (storedPath.empty() && filePath != nullptr) storedPath = filePath;
    }
    return createResult;
}

int32_t XLQueryTaskInfo(int32_t taskId, int32_t* status, uint64_t* fileSize,
                        uint64_t* receivedSize) {
    calls += "query:" + std::to_string(taskId) + ";";
    if (script.empty()) return xlNoSuchTask;
    const Step& step = script[std::min(nextStep++, script.size() - 1)];
    if (step.result != 0) return step.result;
    *status = step.status;
    *fileSize = step.total;
    *receivedSize = step.received;
    if (step.status == xlTaskComplete) completed = true;
    return 0;
}

void XLStopTask(int32_t taskId) { calls += "stop:" + std::to_string(taskId) + ";"; }

void XLUninitDownloadEngine(void) { calls += "uninit;"; }

#ifndef FAKE_ENGINE_FIVE_ONLY
int32_t XLQueryTaskFilePath(int32_t taskId, char16_t* path, int32_t capacity, int32_t* needed) {
    calls += "path:" + std::to_string(taskId) + ";";
    if (taskId != kTaskId) return xlNoSuchTask;
    if (!completed || path == nullptr) return xlInvalidArgument;
    const auto units = static_cast<int32_t>(storedPath.size() + 1);
    if (storedPathMode == alwaysTooSmall || capacity < units) {
        if (needed != nullptr) *needed = capacity < units ? units : capacity + 1;
        return xlOutOfMemory;
    }
    if (storedPathMode == unterminated) {
        for (int32_t i = 0; i < capacity; ++i) path[i] = u'x';
        return 0;
    }
    storedPath.copy(path, storedPath.size());
    path[storedPath.size()] = u'\0';
    return 0;
}

// Tells the sink one line at once, so that a test sees it handed through.
void XLSetLogSink(void (*sink)(const char* line, void* context), void* context) {
    if (sink != nullptr) sink("task 7: a line of the fake engine", context);
}
#endif
}
