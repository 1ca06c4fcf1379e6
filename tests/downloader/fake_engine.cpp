// A stand-in for libXLDownload.so with the same five functions, which plays
// the statuses and sizes a test gives it and notes every call.
#include "engine/utf16.h"
#include "engine/xldownload.h"

#include <string>
#include <vector>

namespace {

struct Step {
    int32_t result, status;
    uint64_t total, received;
};

std::vector<Step> script;
size_t nextStep = 0;
int32_t initResult = 1;
int32_t createResult = 0;
std::string calls;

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
}

XL_EXPORT void fakeEngineAddStep(int32_t result, int32_t status, uint64_t total,
                                 uint64_t received) {
    script.push_back({result, status, total, received});
}

XL_EXPORT const char* fakeEngineCalls() { return calls.c_str(); }

int32_t XLInitDownloadEngine(void) {
    calls += "init;";
    return initResult;
}

int32_t XLURLDownloadToFile(const char16_t* filePath, const char16_t* url, const char16_t* referrer,
                            int32_t* taskId) {
    calls += "create:" + utf8Of(filePath) + "|" + utf8Of(url) + "|" + utf8Of(referrer) + ";";
    if (createResult == 0) *taskId = 7;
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
    return 0;
}

void XLStopTask(int32_t taskId) { calls += "stop:" + std::to_string(taskId) + ";"; }

void XLUninitDownloadEngine(void) { calls += "uninit;"; }
}
