/*
 * Resolves the download engine's functions at run time and forwards each call through a function
 * pointer. The required functions go through lookUp, which ends the process on failure, so their
 * callers need no check for a missing function. The two optional ones resolve themselves and carry
 * on without it. Both routes share the one library handle that load opens.
 */
#include "downloader/engine_library.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/library.h"

#include <cstdio>
#include <cstdlib>

namespace downloader {

using namespace platform::literals;

// The engine of the program's folder, by its full path: a library of that
// name elsewhere on the search path is never taken instead.
void* EngineLibrary::load() {
    // Only a successful open is remembered. After a failure library_ stays null, so the next call
    // tries again and replaces loadFailure_.
    if (library_ == nullptr) {
        platform::LibraryStep opened = platform::openLibrary(platform::programDir() / fileName_);
        if (opened)
            library_ = *opened;
        else
            loadFailure_ = opened.message();
    }
    return library_;
}

void* EngineLibrary::lookUp(const char* name) {
    // The condition runs load first, so library_ is set before libraryEntry reads it.
    platform::LibraryStep found = load() != nullptr
                                      ? platform::libraryEntry(library_, name)
                                      : base::fail(platform::LibraryFault::notOpened, loadFailure_);
    if (!found) {
        const platform::Text library = platform::utf8ToGbk(fileName_);
        const platform::Text function = platform::Text::fromGbkBytes(name);
        // A null library_ at this point means that the open itself failed; otherwise the library
        // is there and only the entry is missing.
        const platform::Text message =
            library_ == nullptr
                ? "无法加载下载引擎 "_gbk + library + "，找不到函数 "_gbk + function + "。"_gbk
                : "下载引擎 "_gbk + library + " 中没有函数 "_gbk + function + "。"_gbk;
        std::fprintf(stderr, "Download: %s (%s)\n", platform::gbkToUtf8(message).c_str(),
                     found.message().c_str());
        if (onMissing) onMissing(message);
        // Ends the process even when onMissing is unset or returns, so a failed lookup never gets
        // into the cache that function() calls through.
        std::_Exit(1);
    }
    return *found;
}

int32_t EngineLibrary::initDownloadEngine() { return function("XLInitDownloadEngine", init_)(); }

int32_t EngineLibrary::urlDownloadToFile(const char16_t* filePath, const char16_t* url,
                                         const char16_t* referrer, int32_t* taskId) {
    return function("XLURLDownloadToFile", download_)(filePath, url, referrer, taskId);
}

int32_t EngineLibrary::queryTaskInfo(int32_t taskId, int32_t* status, uint64_t* fileSize,
                                     uint64_t* receivedSize) {
    return function("XLQueryTaskInfo", query_)(taskId, status, fileSize, receivedSize);
}

void EngineLibrary::stopTask(int32_t taskId) { function("XLStopTask", stop_)(taskId); }

void EngineLibrary::uninitDownloadEngine() { function("XLUninitDownloadEngine", uninit_)(); }

int32_t EngineLibrary::queryTaskFilePath(int32_t taskId, char16_t* path, int32_t capacity,
                                         int32_t* needed) {
    // The flag is set before the attempt, so a failure is remembered too: later calls return
    // xlNotImplemented without searching again.
    if (!filePathLookedUp_) {
        filePathLookedUp_ = true;
        if (load() != nullptr) {
            const platform::LibraryStep found =
                platform::libraryEntry(library_, "XLQueryTaskFilePath");
            if (found) filePath_ = reinterpret_cast<decltype(filePath_)>(*found);
        }
    }
    return filePath_ != nullptr ? filePath_(taskId, path, capacity, needed)
                                : static_cast<int32_t>(xlNotImplemented);
}

void EngineLibrary::setLogSink(void (*sink)(const char* line, void* context), void* context) {
    // A failed load is passed over silently here; the next required function tries again and
    // reports it.
    if (load() == nullptr) return;
    const platform::LibraryStep found = platform::libraryEntry(library_, "XLSetLogSink");
    if (!found) return;
    const auto set = reinterpret_cast<decltype(&XLSetLogSink)>(*found);
    set(sink, context);
}

}  // namespace downloader
