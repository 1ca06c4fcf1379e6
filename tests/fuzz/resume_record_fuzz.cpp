// The resume record read from any bytes: a record it accepts has its ranges
// within the total, and writes back to the same record.
#include "engine/resume_record.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto record =
        engine::parseResumeRecord(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!record) return 0;
    for (const auto& range : record->done.ranges())
        if (range.start >= range.end || range.end > record->total) std::abort();
    if (engine::parseResumeRecord(engine::formatResumeRecord(*record)) != record) std::abort();
    return 0;
}
