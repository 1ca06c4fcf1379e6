#include "downloader/engine_library.h"

#include "platform/codepage.h"
#include "platform/files.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace downloader {
namespace {

using InitFunction = int32_t (*)();
using DownloadFunction = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, int32_t*);
using QueryFunction = int32_t (*)(int32_t, int32_t*, uint64_t*, uint64_t*);
using StopFunction = void (*)(int32_t);
using UninitFunction = void (*)();

}  // namespace

void* EngineLibrary::function(const char* name, void*& cache) {
    if (cache != nullptr) return cache;
    if (library_ == nullptr) {
        const std::string name = platform::systemPath(fileName_);
        const std::string beside = platform::systemPath(platform::programDir()) + "/" + name;
        library_ = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) library_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (library_ != nullptr) cache = ::dlsym(library_, name);
    if (cache == nullptr) {
        const char* reason = ::dlerror();
        const platform::Text message =
            library_ == nullptr
                ? "无法加载下载引擎 " + fileName_ + "，找不到函数 " + name + "。"
                : "下载引擎 " + fileName_ + " 中没有函数 " + name + "。";
        std::fprintf(stderr, "Download: %s (%s)\n", platform::gbkToUtf8(message).c_str(),
                     reason ? reason : "");
        if (onMissing) onMissing(message);
        std::_Exit(1);
    }
    return cache;
}

int32_t EngineLibrary::initDownloadEngine() {
    return reinterpret_cast<InitFunction>(function("XLInitDownloadEngine", init_))();
}

int32_t EngineLibrary::urlDownloadToFile(const char16_t* filePath, const char16_t* url,
                                         const char16_t* referrer, int32_t* taskId) {
    return reinterpret_cast<DownloadFunction>(function("XLURLDownloadToFile", download_))(
        filePath, url, referrer, taskId);
}

int32_t EngineLibrary::queryTaskInfo(int32_t taskId, int32_t* status, uint64_t* fileSize,
                                     uint64_t* receivedSize) {
    return reinterpret_cast<QueryFunction>(function("XLQueryTaskInfo", query_))(taskId, status, fileSize,
                                                                                receivedSize);
}

void EngineLibrary::stopTask(int32_t taskId) {
    reinterpret_cast<StopFunction>(function("XLStopTask", stop_))(taskId);
}

void EngineLibrary::uninitDownloadEngine() {
    reinterpret_cast<UninitFunction>(function("XLUninitDownloadEngine", uninit_))();
}

}  // namespace downloader
