// A Range header read from any bytes against any size: the answer is never
// out of the file, and a part is never empty or backwards.
#include "send/byte_range.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t fileSize = 0;
    std::memcpy(&fileSize, data, 8);
    fileSize %= 1ull << 40;
    const std::string_view header(reinterpret_cast<const char*>(data + 8), size - 8);
    const sending::RangeAnswer answer = sending::answerRange(header, fileSize);
    if (answer.kind == sending::RangeKind::part &&
        (answer.first > answer.last || answer.last >= fileSize))
        std::abort();
    return 0;
}
