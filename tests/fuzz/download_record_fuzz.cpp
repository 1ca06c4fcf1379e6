// The folder's reader of download records over any bytes: the done bytes
// it reads never pass the total, and a work file's name gives a target that
// is a part of the name, shorter than it.
#include "browser/ringtones/download_record.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto progress = ringtones::parseDownloadRecord(text)) {
        if (progress->done > progress->total) std::abort();
        if (progress->percent() < 0 || progress->percent() > 100) std::abort();
    }
    const std::string_view name = text.substr(0, 255);
    if (const auto work = ringtones::workFileOf(name)) {
        if (work->target.empty() ? !name.starts_with(".xltd-")
                                 : work->target.size() >= name.size() ||
                                       name.substr(1, work->target.size()) != work->target)
            std::abort();
    }
    return 0;
}
