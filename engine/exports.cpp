// The engine's C entry points over one engine per process.
#include "engine/engine.h"
#include "engine/xldownload.h"

#include <memory>
#include <mutex>
#include <string>

namespace {

std::mutex engineMutex;
std::unique_ptr<engine::DownloadEngine> theEngine;

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8Of(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

extern "C" {

int32_t XLInitDownloadEngine(void) {
    std::lock_guard lock(engineMutex);
    if (!theEngine) theEngine = std::make_unique<engine::DownloadEngine>();
    return 1;
}

int32_t XLURLDownloadToFile(const char16_t* filePath, const char16_t* url, const char16_t* /*referrer*/,
                            int32_t* taskId) {
    std::lock_guard lock(engineMutex);
    if (!theEngine) return xlNotInitialised;
    if (filePath == nullptr || url == nullptr || taskId == nullptr) return xlNullPointer;
    if (*filePath == u'\0' || *url == u'\0') return xlEmptyString;
    int32_t id = 0;
    const int32_t result = theEngine->createTask(utf8Of(filePath), utf8Of(url), id);
    if (result == xlSuccess) *taskId = id;
    return result;
}

int32_t XLQueryTaskInfo(int32_t taskId, int32_t* status, uint64_t* fileSize, uint64_t* receivedSize) {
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

void XLUninitDownloadEngine(void) {
    std::unique_ptr<engine::DownloadEngine> ending;
    {
        std::lock_guard lock(engineMutex);
        ending.swap(theEngine);
    }
}
}
