#include "engine/xldownload.h"

extern "C" {

int32_t XLInitDownloadEngine(void) { return 0; }

int32_t XLURLDownloadToFile(const char16_t*, const char16_t*, const char16_t*, int32_t*) {
    return xlNotImplemented;
}

int32_t XLQueryTaskInfo(int32_t, int32_t*, uint64_t*, uint64_t*) { return xlNotImplemented; }

void XLStopTask(int32_t) {}

void XLUninitDownloadEngine(void) {}
}
