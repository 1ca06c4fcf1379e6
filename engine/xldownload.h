// The download engine's entry points (the five, and two optional ones), with C linkage. Strings are
// NUL-terminated UTF-16LE; task ids and result codes are 32-bit.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define XL_EXPORT __attribute__((visibility("default")))

// Result codes.
enum XLResult {
    xlSuccess = 0,
    xlFailed = 0x10000000,
    xlNotInitialised = 0x10000001,
    xlUnsupportedProtocol = 0x10000002,
    xlTrayIconSetupFailed = 0x10000003,
    xlTrayIconAddFailed = 0x10000004,
    xlNullPointer = 0x10000005,
    xlEmptyString = 0x10000006,
    xlNoFileName = 0x10000007,
    xlCannotCreateDirectory = 0x10000008,
    xlOutOfMemory = 0x10000009,
    xlInvalidArgument = 0x1000000A,
    xlNoSuchTask = 0x1000000B,
    xlInvalidFileName = 0x1000000C,
    xlNotImplemented = 0x1000000D,
    xlTooManyTasks = 0x1000000E,
};

// Task statuses.
enum XLTaskStatus {
    xlTaskConnected = 0,
    xlTaskConnecting = 1,  // not connected yet; a caller shows nothing new for it
    xlTaskDownloading = 2,
    xlTaskPaused = 10,
    xlTaskComplete = 11,
    xlTaskFailed = 12,
};

// Nonzero when the engine started.
XL_EXPORT int32_t XLInitDownloadEngine(void);

// Creates a task that downloads url into filePath; 0 means the task was
// created and its id written to *taskId. referrer may be null.
XL_EXPORT int32_t XLURLDownloadToFile(const char16_t* filePath, const char16_t* url,
                                      const char16_t* referrer, int32_t* taskId);

// 0 means the three out values were written.
XL_EXPORT int32_t XLQueryTaskInfo(int32_t taskId, int32_t* status, uint64_t* fileSize,
                                  uint64_t* receivedSize);

XL_EXPORT void XLStopTask(int32_t taskId);

XL_EXPORT void XLUninitDownloadEngine(void);

// The path the completed task's file was stored under, NUL-terminated UTF-16LE, into path (capacity
// in UTF-16 units, terminator included). It differs from the path asked for when that name held
// other bytes. 0 on success; xlNoSuchTask for an unknown task; xlInvalidArgument when the task has
// not completed or path is null; xlOutOfMemory when capacity is too small, with *needed (if not
// null) set to the units needed.
XL_EXPORT int32_t XLQueryTaskFilePath(int32_t taskId, char16_t* path, int32_t capacity,
                                      int32_t* needed);

// Optional: hands the engine's log, one line a decision (each answer's verdict, a retry, a split,
// a fallback, a resume, the cause of a failure), to sink with the context given, on the engine's
// thread; line is NUL-terminated UTF-8 and lives for the call only. A null sink tells nothing.
// Once it returns, the sink set before is not called again. It may be called before
// XLInitDownloadEngine and holds across engines.
XL_EXPORT void XLSetLogSink(void (*sink)(const char* line, void* context), void* context);

#ifdef __cplusplus
}
#endif
