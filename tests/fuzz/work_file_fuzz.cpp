// The work file's format over any bytes: a record read back writes as a
// text that reads back the same, its done bytes never pass its total, and a
// work file's name of a target short enough is the name the engine gives it.
#include "work_file/work_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto record = work_file::parseRecord(text)) {
        if (work_file::doneBytes(*record) > record->total) std::abort();
        const auto again = work_file::parseRecord(work_file::formatRecord(*record));
        if (!again || again->address != record->address || again->validator != record->validator ||
            again->total != record->total || again->done != record->done)
            std::abort();
    }
    const std::string_view name = text.substr(0, 255);
    if (const auto work = work_file::workFileOf(name); work && !work->target.empty()) {
        // A target short enough to keep its name: the engine's own names.
        const std::string usual = work_file::hiddenNamesFor(work->target).work;
        if (usual == "." + work->target + ".xltd" &&
            (work->fresh ? !work_file::isFreshName(name, usual) : name != usual))
            std::abort();
    }
    return 0;
}
